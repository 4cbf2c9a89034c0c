-- The sample study database bundled with Quorvane, built into sample.db by sqlite2-build.
-- Multi-line texts hold CR LF inside their literals (the file is kept byte for byte by git).
CREATE TABLE element_info(eid INTEGER PRIMARY KEY, type INTEGER, name TEXT, author TEXT, writer TEXT, description TEXT, ctime INTEGER, utime INTEGER);
CREATE TABLE folder(fid INTEGER, eid INTEGER);
CREATE TABLE section(sid INTEGER, qid INTEGER);
CREATE TABLE question(qid INTEGER PRIMARY KEY, question TEXT, answer TEXT, hint TEXT, description TEXT, wavfilename TEXT, pronounce TEXT, mode INTEGER, ctime INTEGER, utime INTEGER, ext1 TEXT, ext2 TEXT);
CREATE INDEX folder_fid ON folder(fid);
CREATE INDEX folder_eid ON folder(eid);
CREATE INDEX section_sid ON section(sid);
INSERT INTO element_info VALUES(1, 0, '語学', 'サンプル編集室', 'サンプル編集室', '言葉の問題集をまとめたフォルダ', 1270003600, 1270090000);
INSERT INTO element_info VALUES(2, 0, '英語', 'サンプル編集室', '青木 翔', '英単語と英熟語', 1270007200, 1270180000);
INSERT INTO element_info VALUES(3, 1, '英単語 基本', 'サンプル編集室', '青木 翔', '身の回りの名詞20語
例文つき', 1270010800, 1270270000);
INSERT INTO element_info VALUES(4, 1, '英熟語', 'サンプル編集室', '青木 翔', 'よく使う句動詞', 1270014400, 1270360000);
INSERT INTO element_info VALUES(5, 0, '日本語', 'サンプル編集室', '森 千尋', NULL, 1270018000, 1270018000);
INSERT INTO element_info VALUES(6, 1, '漢字の読み', 'サンプル編集室', '森 千尋', '読みにくい熟字訓を中心に', 1270021600, 1270108000);
INSERT INTO element_info VALUES(7, 1, '四字熟語', 'サンプル編集室', '森 千尋', '意味と読みを覚える', 1270025200, 1270198000);
INSERT INTO element_info VALUES(8, 0, '理数', 'サンプル編集室', '', '', 1270028800, 1270288000);
INSERT INTO element_info VALUES(9, 0, '算数', 'サンプル編集室', '', '', 1270032400, 1270378000);
INSERT INTO element_info VALUES(10, 1, 'かけ算・わり算', 'サンプル編集室', '工藤 陽', '二けたまでの計算
暗算で答える', 1270036000, 1270036000);
INSERT INTO element_info VALUES(11, 0, '理科', 'サンプル編集室', '', NULL, 1270039600, 1270126000);
INSERT INTO element_info VALUES(12, 1, '元素記号', 'サンプル編集室', '工藤 陽', '原子番号1から80までの代表的な元素', 1270043200, 1270216000);
INSERT INTO element_info VALUES(13, 0, '資格試験', 'サンプル編集室', '', '試験対策', 1270046800, 1270306000);
INSERT INTO element_info VALUES(14, 1, '情報処理: 基本*用語*', 'サンプル編集室', '野村 聡', '名前にコロンとアスタリスクを含む問題集', 1270050400, 1270396000);
INSERT INTO element_info VALUES(15, 1, '世界の首都 <地理>', 'サンプル編集室', '野村 聡', '名前に < と > を含む問題集', 1270054000, 1270054000);
INSERT INTO element_info VALUES(16, 0, '旧\アーカイブ|2009', 'サンプル編集室', '', '名前に \ と | を含むフォルダ', 1270057600, 1270144000);
INSERT INTO element_info VALUES(17, 1, '過去問 "2009/2010"?', 'サンプル編集室', '野村 聡', '名前に " / ? を含む問題集
長い解説つき', 1270061200, 1270234000);
INSERT INTO element_info VALUES(18, 0, '空のフォルダ', 'サンプル編集室', '', 'まだ何も入っていない', 1270064800, 1270324000);
INSERT INTO folder VALUES(0, 1);
INSERT INTO folder VALUES(1, 2);
INSERT INTO folder VALUES(2, 3);
INSERT INTO folder VALUES(2, 4);
INSERT INTO folder VALUES(1, 5);
INSERT INTO folder VALUES(5, 6);
INSERT INTO folder VALUES(5, 7);
INSERT INTO folder VALUES(0, 8);
INSERT INTO folder VALUES(8, 9);
INSERT INTO folder VALUES(9, 10);
INSERT INTO folder VALUES(8, 11);
INSERT INTO folder VALUES(11, 12);
INSERT INTO folder VALUES(0, 13);
INSERT INTO folder VALUES(13, 14);
INSERT INTO folder VALUES(13, 15);
INSERT INTO folder VALUES(13, 16);
INSERT INTO folder VALUES(16, 17);
INSERT INTO folder VALUES(0, 18);
INSERT INTO section VALUES(3, 1);
INSERT INTO question VALUES(1, '次の英単語の意味を答えなさい。
apple', 'りんご', 'り…', '例文: I ate an apple this morning.
品詞: 名詞', 'apple.wav', 'アップル', 0, 1271000600, 1271007800, 'https://example.com/words/apple', 'apple_voice.mp3');
INSERT INTO section VALUES(3, 2);
INSERT INTO question VALUES(2, '次の英単語の意味を答えなさい。
river', '川', '漢字一文字', '例文: The river runs through the town.
品詞: 名詞', 'river.wav', 'リヴァー', 0, 1271001200, 1271015600, NULL, NULL);
INSERT INTO section VALUES(3, 3);
INSERT INTO question VALUES(3, '次の英単語の意味を答えなさい。
library', '図書館', '図…', '例文: She studies at the library after school.
品詞: 名詞', 'library.wav', 'ライブラリー', 0, 1271001800, 1271001800, NULL, NULL);
INSERT INTO section VALUES(3, 4);
INSERT INTO question VALUES(4, '次の英単語の意味を答えなさい。
weather', '天気', '天…', '例文: The weather was fine yesterday.
品詞: 名詞', 'weather.wav', 'ウェザー', 0, 1271002400, 1271009600, NULL, NULL);
INSERT INTO section VALUES(3, 5);
INSERT INTO question VALUES(5, '次の英単語の意味を答えなさい。
breakfast', '朝食', '朝…', '例文: We have breakfast at seven.
品詞: 名詞', 'breakfast.wav', 'ブレックファスト', 0, 1271003000, 1271017400, 'https://example.com/words/breakfast', NULL);
INSERT INTO section VALUES(3, 6);
INSERT INTO question VALUES(6, '次の英単語の意味を答えなさい。
station', '駅', '漢字一文字', '例文: The station is five minutes from here.
品詞: 名詞', 'station.wav', 'ステイション', 0, 1271003600, 1271003600, NULL, 'station_voice.mp3');
INSERT INTO section VALUES(3, 7);
INSERT INTO question VALUES(7, '次の英単語の意味を答えなさい。
mountain', '山', '漢字一文字', '例文: They climbed the mountain in summer.
品詞: 名詞', 'mountain.wav', 'マウンテン', 0, 1271004200, 1271011400, NULL, NULL);
INSERT INTO section VALUES(3, 8);
INSERT INTO question VALUES(8, '次の英単語の意味を答えなさい。
window', '窓', '漢字一文字', '例文: Please open the window.
品詞: 名詞', 'window.wav', 'ウィンドウ', 0, 1271004800, 1271019200, NULL, NULL);
INSERT INTO section VALUES(3, 9);
INSERT INTO question VALUES(9, '次の英単語の意味を答えなさい。
teacher', '先生', '先…', '例文: Our teacher speaks three languages.
品詞: 名詞', 'teacher.wav', 'ティーチャー', 0, 1271005400, 1271005400, 'https://example.com/words/teacher', NULL);
INSERT INTO section VALUES(3, 10);
INSERT INTO question VALUES(10, '次の英単語の意味を答えなさい。
island', '島', '漢字一文字', '例文: The island has a small harbour.
品詞: 名詞', 'island.wav', 'アイランド', 0, 1271006000, 1271013200, NULL, NULL);
INSERT INTO section VALUES(3, 11);
INSERT INTO question VALUES(11, '次の英単語の意味を答えなさい。
kitchen', '台所', '台…', '例文: Dinner is ready in the kitchen.
品詞: 名詞', 'kitchen.wav', 'キッチン', 0, 1271006600, 1271021000, NULL, 'kitchen_voice.mp3');
INSERT INTO section VALUES(3, 12);
INSERT INTO question VALUES(12, '次の英単語の意味を答えなさい。
letter', '手紙', '手…', '例文: I wrote a letter to my grandmother.
品詞: 名詞', 'letter.wav', 'レター', 0, 1271007200, 1271007200, NULL, NULL);
INSERT INTO section VALUES(3, 13);
INSERT INTO question VALUES(13, '次の英単語の意味を答えなさい。
season', '季節', '季…', '例文: Autumn is my favourite season.
品詞: 名詞', 'season.wav', 'シーズン', 0, 1271007800, 1271015000, 'https://example.com/words/season', NULL);
INSERT INTO section VALUES(3, 14);
INSERT INTO question VALUES(14, '次の英単語の意味を答えなさい。
bridge', '橋', '漢字一文字', '例文: A new bridge was built last year.
品詞: 名詞', 'bridge.wav', 'ブリッジ', 0, 1271008400, 1271022800, NULL, NULL);
INSERT INTO section VALUES(3, 15);
INSERT INTO question VALUES(15, '次の英単語の意味を答えなさい。
market', '市場', '市…', '例文: Fresh fish is sold at the market.
品詞: 名詞', 'market.wav', 'マーケット', 0, 1271009000, 1271009000, NULL, NULL);
INSERT INTO section VALUES(3, 16);
INSERT INTO question VALUES(16, '次の英単語の意味を答えなさい。
voice', '声', '漢字一文字', '例文: He has a deep voice.
品詞: 名詞', 'voice.wav', 'ヴォイス', 0, 1271009600, 1271016800, NULL, 'voice_voice.mp3');
INSERT INTO section VALUES(3, 17);
INSERT INTO question VALUES(17, '次の英単語の意味を答えなさい。
cloud', '雲', '漢字一文字', '例文: A white cloud floated over the hill.
品詞: 名詞', 'cloud.wav', 'クラウド', 0, 1271010200, 1271024600, 'https://example.com/words/cloud', NULL);
INSERT INTO section VALUES(3, 18);
INSERT INTO question VALUES(18, '次の英単語の意味を答えなさい。
village', '村', '漢字一文字', '例文: The village is quiet at night.
品詞: 名詞', 'village.wav', 'ヴィレッジ', 0, 1271010800, 1271010800, NULL, NULL);
INSERT INTO section VALUES(3, 19);
INSERT INTO question VALUES(19, '次の英単語の意味を答えなさい。
forest', '森', '漢字一文字', '例文: Many birds live in the forest.
品詞: 名詞', 'forest.wav', 'フォレスト', 0, 1271011400, 1271018600, NULL, NULL);
INSERT INTO section VALUES(3, 20);
INSERT INTO question VALUES(20, '次の英単語の意味を答えなさい。
holiday', '休日', '休…', '例文: Tomorrow is a national holiday.
品詞: 名詞', 'holiday.wav', 'ホリデイ', 0, 1271012000, 1271026400, NULL, NULL);
INSERT INTO section VALUES(4, 21);
INSERT INTO question VALUES(21, '次の熟語の意味は？
look after', '世話をする', '動詞句', '例文:
Could you look after my dog?', '', 'look after', 0, 1271012600, 1271012600, '', NULL);
INSERT INTO section VALUES(4, 22);
INSERT INTO question VALUES(22, '次の熟語の意味は？
give up', 'あきらめる', '動詞句', '例文:
Don''t give up so easily.', '', 'give up', 0, 1271013200, 1271020400, '', NULL);
INSERT INTO section VALUES(4, 23);
INSERT INTO question VALUES(23, '次の熟語の意味は？
put off', '延期する', NULL, '例文:
The game was put off because of rain.', '', 'put off', 0, 1271013800, 1271028200, '', NULL);
INSERT INTO section VALUES(4, 24);
INSERT INTO question VALUES(24, '次の熟語の意味は？
take part in', '参加する', '動詞句', '例文:
Ten schools took part in the contest.', '', 'take part in', 0, 1271014400, 1271014400, '', NULL);
INSERT INTO section VALUES(4, 25);
INSERT INTO question VALUES(25, '次の熟語の意味は？
get along with', '仲良くやっていく', '動詞句', '例文:
He gets along with everyone.', '', 'get along with', 0, 1271015000, 1271022200, '', NULL);
INSERT INTO section VALUES(4, 26);
INSERT INTO question VALUES(26, '次の熟語の意味は？
run out of', '使い果たす', NULL, '例文:
We have run out of milk.', '', 'run out of', 0, 1271015600, 1271030000, '', NULL);
INSERT INTO section VALUES(4, 27);
INSERT INTO question VALUES(27, '次の熟語の意味は？
look forward to', '楽しみに待つ', '動詞句', '例文:
I look forward to seeing you.', '', 'look forward to', 0, 1271016200, 1271016200, '', NULL);
INSERT INTO section VALUES(4, 28);
INSERT INTO question VALUES(28, '次の熟語の意味は？
carry out', '実行する', '動詞句', '例文:
They carried out the plan.', '', 'carry out', 0, 1271016800, 1271024000, '', NULL);
INSERT INTO section VALUES(4, 29);
INSERT INTO question VALUES(29, '次の熟語の意味は？
come across', '偶然出会う', NULL, '例文:
I came across an old photo.', '', 'come across', 0, 1271017400, 1271031800, '', NULL);
INSERT INTO section VALUES(4, 30);
INSERT INTO question VALUES(30, '次の熟語の意味は？
turn down', '断る', '動詞句', '例文:
She turned down the offer.', '', 'turn down', 0, 1271018000, 1271018000, '', NULL);
INSERT INTO section VALUES(4, 31);
INSERT INTO question VALUES(31, '次の熟語の意味は？
make up for', '埋め合わせる', '動詞句', '例文:
I will make up for the lost time.', '', 'make up for', 0, 1271018600, 1271025800, '', NULL);
INSERT INTO section VALUES(4, 32);
INSERT INTO question VALUES(32, '次の熟語の意味は？
set off', '出発する', NULL, '例文:
We set off at dawn.', '', 'set off', 0, 1271019200, 1271033600, '', NULL);
INSERT INTO section VALUES(4, 33);
INSERT INTO question VALUES(33, '次の熟語の意味は？
keep up with', '遅れずについていく', '動詞句', '例文:
It is hard to keep up with him.', '', 'keep up with', 0, 1271019800, 1271019800, '', NULL);
INSERT INTO section VALUES(4, 34);
INSERT INTO question VALUES(34, '次の熟語の意味は？
pick up', '拾う
車で迎えに行く', '動詞句', '例文:
I''ll pick you up at the station.', '', 'pick up', 0, 1271020400, 1271027600, '', NULL);
INSERT INTO section VALUES(4, 35);
INSERT INTO question VALUES(35, '次の熟語の意味は？
be fond of', '好きである', NULL, '例文:
My sister is fond of cats.', '', 'be fond of', 0, 1271021000, 1271035400, '', NULL);
INSERT INTO section VALUES(6, 36);
INSERT INTO question VALUES(36, '次の漢字の読みをひらがなで書きなさい。
「紅葉」', 'こうよう
もみじ', 'こで始まる', '意味: 秋に木の葉が赤や黄に色づくこと', '', 'こうよう
もみじ', 0, 1271021600, 1271021600, NULL, NULL);
INSERT INTO section VALUES(6, 37);
INSERT INTO question VALUES(37, '次の漢字の読みをひらがなで書きなさい。
「土産」', 'みやげ', 'みで始まる', '意味: 旅先から持ち帰る品物', '', 'みやげ', 0, 1271022200, 1271029400, NULL, NULL);
INSERT INTO section VALUES(6, 38);
INSERT INTO question VALUES(38, '次の漢字の読みをひらがなで書きなさい。
「時雨」', 'しぐれ', 'しで始まる', '意味: 秋の終わりから冬の初めに降ったりやんだりする雨', '', 'しぐれ', 0, 1271022800, 1271037200, NULL, NULL);
INSERT INTO section VALUES(6, 39);
INSERT INTO question VALUES(39, '次の漢字の読みをひらがなで書きなさい。
「雪崩」', 'なだれ', 'なで始まる', '意味: 山の斜面の雪が一度に崩れ落ちること', '', 'なだれ', 0, 1271023400, 1271023400, NULL, NULL);
INSERT INTO section VALUES(6, 40);
INSERT INTO question VALUES(40, '次の漢字の読みをひらがなで書きなさい。
「東風」', 'こち', 'こで始まる', '意味: 春に東から吹く風', '', 'こち', 0, 1271024000, 1271031200, NULL, NULL);
INSERT INTO section VALUES(6, 41);
INSERT INTO question VALUES(41, '次の漢字の読みをひらがなで書きなさい。
「小豆」', 'あずき', 'あで始まる', '意味: 赤い豆。あんこの材料', '', 'あずき', 0, 1271024600, 1271039000, NULL, NULL);
INSERT INTO section VALUES(6, 42);
INSERT INTO question VALUES(42, '次の漢字の読みをひらがなで書きなさい。
「相撲」', 'すもう', 'すで始まる', '意味: 土俵の上で二人が組み合う競技', '', 'すもう', 0, 1271025200, 1271025200, NULL, NULL);
INSERT INTO section VALUES(6, 43);
INSERT INTO question VALUES(43, '次の漢字の読みをひらがなで書きなさい。
「海苔」', 'のり', 'ので始まる', '意味: 海藻を紙のように干したもの', '', 'のり', 0, 1271025800, 1271033000, NULL, NULL);
INSERT INTO section VALUES(6, 44);
INSERT INTO question VALUES(44, '次の漢字の読みをひらがなで書きなさい。
「竹刀」', 'しない', 'しで始まる', '意味: 剣道で使う竹の刀', '', 'しない', 0, 1271026400, 1271040800, NULL, NULL);
INSERT INTO section VALUES(6, 45);
INSERT INTO question VALUES(45, '次の漢字の読みをひらがなで書きなさい。
「五月雨」', 'さみだれ', 'さで始まる', '意味: 陰暦五月ごろに降る長雨', '', 'さみだれ', 0, 1271027000, 1271027000, NULL, NULL);
INSERT INTO section VALUES(6, 46);
INSERT INTO question VALUES(46, '次の漢字の読みをひらがなで書きなさい。
「息吹」', 'いぶき', 'いで始まる', '意味: 息をすること。活動の気配', '', 'いぶき', 0, 1271027600, 1271034800, NULL, NULL);
INSERT INTO section VALUES(6, 47);
INSERT INTO question VALUES(47, '次の漢字の読みをひらがなで書きなさい。
「田舎」', 'いなか', 'いで始まる', '意味: 都会から離れた土地', '', 'いなか', 0, 1271028200, 1271042600, NULL, NULL);
INSERT INTO section VALUES(6, 48);
INSERT INTO question VALUES(48, '次の漢字の読みをひらがなで書きなさい。
「名残」', 'なごり', 'なで始まる', '意味: 物事が過ぎたあとに残る気配', '', 'なごり', 0, 1271028800, 1271028800, NULL, NULL);
INSERT INTO section VALUES(6, 49);
INSERT INTO question VALUES(49, '次の漢字の読みをひらがなで書きなさい。
「若人」', 'わこうど', 'わで始まる', '意味: 若い人', '', 'わこうど', 0, 1271029400, 1271036600, NULL, NULL);
INSERT INTO section VALUES(6, 50);
INSERT INTO question VALUES(50, '次の漢字の読みをひらがなで書きなさい。
「浴衣」', 'ゆかた', 'ゆで始まる', '意味: 夏に着る木綿の着物', '', 'ゆかた', 0, 1271030000, 1271044400, NULL, NULL);
INSERT INTO section VALUES(6, 51);
INSERT INTO question VALUES(51, '次の漢字の読みをひらがなで書きなさい。
「眼鏡」', 'めがね', 'めで始まる', '意味: 視力を補うために目にかける道具', '', 'めがね', 0, 1271030600, 1271030600, NULL, NULL);
INSERT INTO section VALUES(6, 52);
INSERT INTO question VALUES(52, '次の漢字の読みをひらがなで書きなさい。
「足袋」', 'たび', 'たで始まる', '意味: 和装のときに足にはくもの', '', 'たび', 0, 1271031200, 1271038400, NULL, NULL);
INSERT INTO section VALUES(6, 53);
INSERT INTO question VALUES(53, '次の漢字の読みをひらがなで書きなさい。
「玄人」', 'くろうと', 'くで始まる', '意味: その道の専門家', '', 'くろうと', 0, 1271031800, 1271046200, NULL, NULL);
INSERT INTO section VALUES(6, 54);
INSERT INTO question VALUES(54, '次の漢字の読みをひらがなで書きなさい。
「素人」', 'しろうと', 'しで始まる', '意味: その道の専門でない人', '', 'しろうと', 0, 1271032400, 1271032400, NULL, NULL);
INSERT INTO section VALUES(6, 55);
INSERT INTO question VALUES(55, '次の漢字の読みをひらがなで書きなさい。
「山車」', 'だし', 'だで始まる', '意味: 祭りで引き回す飾りのついた車', '', 'だし', 0, 1271033000, 1271040200, NULL, NULL);
INSERT INTO section VALUES(7, 56);
INSERT INTO question VALUES(56, '次の意味を表す四字熟語は？
一つの行いで二つの得をすること', '一石二鳥
(いっせきにちょう)', '一〇〇〇', '読み: いっせきにちょう', '', 'いっせきにちょう', 0, 1271033600, 1271048000, NULL, NULL);
INSERT INTO section VALUES(7, 57);
INSERT INTO question VALUES(57, '次の意味を表す四字熟語は？
古いことを学んで新しい考えを得ること', '温故知新
(おんこちしん)', '温〇〇〇', '読み: おんこちしん', '', 'おんこちしん', 0, 1271034200, 1271034200, NULL, NULL);
INSERT INTO section VALUES(7, 58);
INSERT INTO question VALUES(58, '次の意味を表す四字熟語は？
好みや考えは人によって違うこと', '十人十色
(じゅうにんといろ)', '十〇〇〇', '読み: じゅうにんといろ', '', 'じゅうにんといろ', 0, 1271034800, 1271042000, NULL, NULL);
INSERT INTO section VALUES(7, 59);
INSERT INTO question VALUES(59, '次の意味を表す四字熟語は？
何度失敗してもくじけずに立ち上がること', '七転八起
(しちてんはっき)', '七〇〇〇', '読み: しちてんはっき', '', 'しちてんはっき', 0, 1271035400, 1271049800, NULL, NULL);
INSERT INTO section VALUES(7, 60);
INSERT INTO question VALUES(60, '次の意味を表す四字熟語は？
言葉にしなくても気持ちが通じ合うこと', '以心伝心
(いしんでんしん)', '以〇〇〇', '読み: いしんでんしん', '', 'いしんでんしん', 0, 1271036000, 1271036000, NULL, NULL);
INSERT INTO section VALUES(7, 61);
INSERT INTO question VALUES(61, '次の意味を表す四字熟語は？
自分で自分をほめること', '自画自賛
(じがじさん)', '自〇〇〇', '読み: じがじさん', '', 'じがじさん', 0, 1271036600, 1271043800, NULL, NULL);
INSERT INTO section VALUES(7, 62);
INSERT INTO question VALUES(62, '次の意味を表す四字熟語は？
半分信じて半分疑うこと', '半信半疑
(はんしんはんぎ)', '半〇〇〇', '読み: はんしんはんぎ', '', 'はんしんはんぎ', 0, 1271037200, 1271051600, NULL, NULL);
INSERT INTO section VALUES(7, 63);
INSERT INTO question VALUES(63, '次の意味を表す四字熟語は？
一生に一度の出会いを大切にすること', '一期一会
(いちごいちえ)', '一〇〇〇', '読み: いちごいちえ', '', 'いちごいちえ', 0, 1271037800, 1271037800, NULL, NULL);
INSERT INTO section VALUES(7, 64);
INSERT INTO question VALUES(64, '次の意味を表す四字熟語は？
動きが非常に素早いこと', '電光石火
(でんこうせっか)', '電〇〇〇', '読み: でんこうせっか', '', 'でんこうせっか', 0, 1271038400, 1271045600, NULL, NULL);
INSERT INTO section VALUES(7, 65);
INSERT INTO question VALUES(65, '次の意味を表す四字熟語は？
その場に合わせて適切に対応すること', '臨機応変
(りんきおうへん)', '臨〇〇〇', '読み: りんきおうへん', '', 'りんきおうへん', 0, 1271039000, 1271053400, NULL, NULL);
INSERT INTO section VALUES(7, 66);
INSERT INTO question VALUES(66, '次の意味を表す四字熟語は？
大人物は遅れて大成すること', '大器晩成
(たいきばんせい)', '大〇〇〇', '読み: たいきばんせい', '', 'たいきばんせい', 0, 1271039600, 1271039600, NULL, NULL);
INSERT INTO section VALUES(7, 67);
INSERT INTO question VALUES(67, '次の意味を表す四字熟語は？
多くの人が同じことを言うこと', '異口同音
(いくどうおん)', '異〇〇〇', '読み: いくどうおん', '', 'いくどうおん', 0, 1271040200, 1271047400, NULL, NULL);
INSERT INTO section VALUES(7, 68);
INSERT INTO question VALUES(68, '次の意味を表す四字熟語は？
文章や物事の組み立ての順序', '起承転結
(きしょうてんけつ)', '起〇〇〇', '読み: きしょうてんけつ', '', 'きしょうてんけつ', 0, 1271040800, 1271055200, NULL, NULL);
INSERT INTO section VALUES(7, 69);
INSERT INTO question VALUES(69, '次の意味を表す四字熟語は？
小さなことを大げさに言うこと', '針小棒大
(しんしょうぼうだい)', '針〇〇〇', '読み: しんしょうぼうだい', '', 'しんしょうぼうだい', 0, 1271041400, 1271041400, NULL, NULL);
INSERT INTO section VALUES(7, 70);
INSERT INTO question VALUES(70, '次の意味を表す四字熟語は？
気のゆるみが失敗のもとであること', '油断大敵
(ゆだんたいてき)', '油〇〇〇', '読み: ゆだんたいてき', '', 'ゆだんたいてき', 0, 1271042000, 1271049200, NULL, NULL);
INSERT INTO section VALUES(10, 71);
INSERT INTO question VALUES(71, '次の計算をしなさい。
7 × 8 = ?', '56', '7 を 8 回たす', 'かけ算
7 × 8 = 56', '', NULL, 1, 1271042600, 1271057000, NULL, NULL);
INSERT INTO section VALUES(10, 72);
INSERT INTO question VALUES(72, '次の計算をしなさい。
6 × 9 = ?', '54', '6 を 9 回たす', 'かけ算
6 × 9 = 54', '', NULL, 1, 1271043200, 1271043200, NULL, NULL);
INSERT INTO section VALUES(10, 73);
INSERT INTO question VALUES(73, '次の計算をしなさい。
12 × 4 = ?', '48', '12 を 4 回たす', 'かけ算
12 × 4 = 48', '', NULL, 1, 1271043800, 1271051000, NULL, NULL);
INSERT INTO section VALUES(10, 74);
INSERT INTO question VALUES(74, '次の計算をしなさい。
9 × 9 = ?', '81', '9 を 9 回たす', 'かけ算
9 × 9 = 81', '', NULL, 1, 1271044400, 1271058800, NULL, NULL);
INSERT INTO section VALUES(10, 75);
INSERT INTO question VALUES(75, '次の計算をしなさい。
15 × 3 = ?', '45', '15 を 3 回たす', 'かけ算
15 × 3 = 45', '', NULL, 1, 1271045000, 1271045000, NULL, NULL);
INSERT INTO section VALUES(10, 76);
INSERT INTO question VALUES(76, '次の計算をしなさい。
8 × 7 = ?', '56', '8 を 7 回たす', 'かけ算
8 × 7 = 56', '', NULL, 1, 1271045600, 1271052800, NULL, NULL);
INSERT INTO section VALUES(10, 77);
INSERT INTO question VALUES(77, '次の計算をしなさい。
11 × 11 = ?', '121', '11 を 11 回たす', 'かけ算
11 × 11 = 121', '', NULL, 1, 1271046200, 1271060600, NULL, NULL);
INSERT INTO section VALUES(10, 78);
INSERT INTO question VALUES(78, '次の計算をしなさい。
13 × 6 = ?', '78', '13 を 6 回たす', 'かけ算
13 × 6 = 78', '', NULL, 1, 1271046800, 1271046800, NULL, NULL);
INSERT INTO section VALUES(10, 79);
INSERT INTO question VALUES(79, '次の計算をしなさい。
4 × 25 = ?', '100', '4 を 25 回たす', 'かけ算
4 × 25 = 100', '', NULL, 1, 1271047400, 1271054600, NULL, NULL);
INSERT INTO section VALUES(10, 80);
INSERT INTO question VALUES(80, '次の計算をしなさい。
16 × 5 = ?', '80', '16 を 5 回たす', 'かけ算
16 × 5 = 80', '', NULL, 1, 1271048000, 1271062400, NULL, NULL);
INSERT INTO section VALUES(10, 81);
INSERT INTO question VALUES(81, '次の計算をしなさい。
72 ÷ 8 = ?', '9', '8 × ? = 72', 'わり算
72 ÷ 8 = 9', '', NULL, 1, 1271048600, 1271048600, NULL, NULL);
INSERT INTO section VALUES(10, 82);
INSERT INTO question VALUES(82, '次の計算をしなさい。
96 ÷ 12 = ?', '8', '12 × ? = 96', 'わり算
96 ÷ 12 = 8', '', NULL, 1, 1271049200, 1271056400, NULL, NULL);
INSERT INTO section VALUES(10, 83);
INSERT INTO question VALUES(83, '次の計算をしなさい。
81 ÷ 9 = ?', '9', '9 × ? = 81', 'わり算
81 ÷ 9 = 9', '', NULL, 1, 1271049800, 1271064200, NULL, NULL);
INSERT INTO section VALUES(10, 84);
INSERT INTO question VALUES(84, '次の計算をしなさい。
144 ÷ 16 = ?', '9', '16 × ? = 144', 'わり算
144 ÷ 16 = 9', '', NULL, 1, 1271050400, 1271050400, NULL, NULL);
INSERT INTO section VALUES(10, 85);
INSERT INTO question VALUES(85, '次の計算をしなさい。
56 ÷ 7 = ?', '8', '7 × ? = 56', 'わり算
56 ÷ 7 = 8', '', NULL, 1, 1271051000, 1271058200, NULL, NULL);
INSERT INTO section VALUES(10, 86);
INSERT INTO question VALUES(86, '次の計算をしなさい。
63 ÷ 9 = ?', '7', '9 × ? = 63', 'わり算
63 ÷ 9 = 7', '', NULL, 1, 1271051600, 1271066000, NULL, NULL);
INSERT INTO section VALUES(10, 87);
INSERT INTO question VALUES(87, '次の計算をしなさい。
120 ÷ 15 = ?', '8', '15 × ? = 120', 'わり算
120 ÷ 15 = 8', '', NULL, 1, 1271052200, 1271052200, NULL, NULL);
INSERT INTO section VALUES(10, 88);
INSERT INTO question VALUES(88, '次の計算をしなさい。
99 ÷ 11 = ?', '9', '11 × ? = 99', 'わり算
99 ÷ 11 = 9', '', NULL, 1, 1271052800, 1271060000, NULL, NULL);
INSERT INTO section VALUES(10, 89);
INSERT INTO question VALUES(89, '次の計算をしなさい。
84 ÷ 14 = ?', '6', '14 × ? = 84', 'わり算
84 ÷ 14 = 6', '', NULL, 1, 1271053400, 1271067800, NULL, NULL);
INSERT INTO section VALUES(10, 90);
INSERT INTO question VALUES(90, '次の計算をしなさい。
125 ÷ 25 = ?', '5', '25 × ? = 125', 'わり算
125 ÷ 25 = 5', '', NULL, 1, 1271054000, 1271054000, NULL, NULL);
INSERT INTO section VALUES(12, 91);
INSERT INTO question VALUES(91, '元素「水素」の元素記号は？', 'H', '1 文字', '原子番号 1
英語名: hydrogen', '', 'hydrogen', 0, 1271054600, 1271061800, NULL, NULL);
INSERT INTO section VALUES(12, 92);
INSERT INTO question VALUES(92, '元素「ヘリウム」の元素記号は？', 'He', '2 文字', '原子番号 2
英語名: helium', '', 'helium', 0, 1271055200, 1271069600, NULL, NULL);
INSERT INTO section VALUES(12, 93);
INSERT INTO question VALUES(93, '元素「炭素」の元素記号は？', 'C', '1 文字', '原子番号 6
英語名: carbon', '', 'carbon', 0, 1271055800, 1271055800, NULL, NULL);
INSERT INTO section VALUES(12, 94);
INSERT INTO question VALUES(94, '元素「窒素」の元素記号は？', 'N', '1 文字', '原子番号 7
英語名: nitrogen', '', 'nitrogen', 0, 1271056400, 1271063600, NULL, NULL);
INSERT INTO section VALUES(12, 95);
INSERT INTO question VALUES(95, '元素「酸素」の元素記号は？', 'O', '1 文字', '原子番号 8
英語名: oxygen', '', 'oxygen', 0, 1271057000, 1271071400, NULL, NULL);
INSERT INTO section VALUES(12, 96);
INSERT INTO question VALUES(96, '元素「ナトリウム」の元素記号は？', 'Na', '2 文字', '原子番号 11
英語名: sodium', '', 'sodium', 0, 1271057600, 1271057600, NULL, NULL);
INSERT INTO section VALUES(12, 97);
INSERT INTO question VALUES(97, '元素「マグネシウム」の元素記号は？', 'Mg', '2 文字', '原子番号 12
英語名: magnesium', '', 'magnesium', 0, 1271058200, 1271065400, NULL, NULL);
INSERT INTO section VALUES(12, 98);
INSERT INTO question VALUES(98, '元素「アルミニウム」の元素記号は？', 'Al', '2 文字', '原子番号 13
英語名: aluminium', '', 'aluminium', 0, 1271058800, 1271073200, NULL, NULL);
INSERT INTO section VALUES(12, 99);
INSERT INTO question VALUES(99, '元素「ケイ素」の元素記号は？', 'Si', '2 文字', '原子番号 14
英語名: silicon', '', 'silicon', 0, 1271059400, 1271059400, NULL, NULL);
INSERT INTO section VALUES(12, 100);
INSERT INTO question VALUES(100, '元素「リン」の元素記号は？', 'P', '1 文字', '原子番号 15
英語名: phosphorus', '', 'phosphorus', 0, 1271060000, 1271067200, NULL, NULL);
INSERT INTO section VALUES(12, 101);
INSERT INTO question VALUES(101, '元素「硫黄」の元素記号は？', 'S', '1 文字', '原子番号 16
英語名: sulfur', '', 'sulfur', 0, 1271060600, 1271075000, NULL, NULL);
INSERT INTO section VALUES(12, 102);
INSERT INTO question VALUES(102, '元素「塩素」の元素記号は？', 'Cl', '2 文字', '原子番号 17
英語名: chlorine', '', 'chlorine', 0, 1271061200, 1271061200, NULL, NULL);
INSERT INTO section VALUES(12, 103);
INSERT INTO question VALUES(103, '元素「カリウム」の元素記号は？', 'K', '1 文字', '原子番号 19
英語名: potassium', '', 'potassium', 0, 1271061800, 1271069000, NULL, NULL);
INSERT INTO section VALUES(12, 104);
INSERT INTO question VALUES(104, '元素「カルシウム」の元素記号は？', 'Ca', '2 文字', '原子番号 20
英語名: calcium', '', 'calcium', 0, 1271062400, 1271076800, NULL, NULL);
INSERT INTO section VALUES(12, 105);
INSERT INTO question VALUES(105, '元素「鉄」の元素記号は？', 'Fe', '2 文字', '原子番号 26
英語名: iron', '', 'iron', 0, 1271063000, 1271063000, NULL, NULL);
INSERT INTO section VALUES(12, 106);
INSERT INTO question VALUES(106, '元素「銅」の元素記号は？', 'Cu', '2 文字', '原子番号 29
英語名: copper', '', 'copper', 0, 1271063600, 1271070800, NULL, NULL);
INSERT INTO section VALUES(12, 107);
INSERT INTO question VALUES(107, '元素「亜鉛」の元素記号は？', 'Zn', '2 文字', '原子番号 30
英語名: zinc', '', 'zinc', 0, 1271064200, 1271078600, NULL, NULL);
INSERT INTO section VALUES(12, 108);
INSERT INTO question VALUES(108, '元素「銀」の元素記号は？', 'Ag', '2 文字', '原子番号 47
英語名: silver', '', 'silver', 0, 1271064800, 1271064800, NULL, NULL);
INSERT INTO section VALUES(12, 109);
INSERT INTO question VALUES(109, '元素「金」の元素記号は？', 'Au', '2 文字', '原子番号 79
英語名: gold', '', 'gold', 0, 1271065400, 1271072600, NULL, NULL);
INSERT INTO section VALUES(12, 110);
INSERT INTO question VALUES(110, '元素「水銀」の元素記号は？', 'Hg', '2 文字', '原子番号 80
英語名: mercury', '', 'mercury', 0, 1271066000, 1271080400, NULL, NULL);
INSERT INTO section VALUES(14, 111);
INSERT INTO question VALUES(111, '次の用語を説明しなさい。
「CPU」', '中央処理装置', 'IT 用語', '命令を読み取って実行する装置。
クロック周波数が高いほど一般に速い。', '', '', 2, 1271066600, 1271066600, 'https://example.com/it/1', NULL);
INSERT INTO section VALUES(14, 112);
INSERT INTO question VALUES(112, '次の用語を説明しなさい。
「RAM」', '読み書きできる主記憶', 'IT 用語', '電源を切ると内容が消える。', '', '', 2, 1271067200, 1271074400, NULL, NULL);
INSERT INTO section VALUES(14, 113);
INSERT INTO question VALUES(113, '次の用語を説明しなさい。
「OS」', 'オペレーティングシステム', 'IT 用語', 'ハードウェアとアプリケーションの間を取り持つ基本ソフト。
例: C:\Windows に置かれるもの', '', '', 2, 1271067800, 1271082200, 'https://example.com/it/3', NULL);
INSERT INTO section VALUES(14, 114);
INSERT INTO question VALUES(114, '次の用語を説明しなさい。
「IPアドレス」', 'ネットワーク上の住所にあたる番号', NULL, 'IPv4 では 192.168.0.1 のように書く。', '', '', 2, 1271068400, 1271068400, NULL, NULL);
INSERT INTO section VALUES(14, 115);
INSERT INTO question VALUES(115, '次の用語を説明しなさい。
「DNS」', 'ドメイン名を IP アドレスに変換する仕組み', 'IT 用語', 'example.com -> 93.184.216.34 のように引く。', '', '', 2, 1271069000, 1271076200, 'https://example.com/it/5', NULL);
INSERT INTO section VALUES(14, 116);
INSERT INTO question VALUES(116, '次の用語を説明しなさい。
「HTTP」', 'Web のデータをやり取りする手順', 'IT 用語', '<html> で始まる文書を運ぶ。', '', '', 2, 1271069600, 1271084000, NULL, NULL);
INSERT INTO section VALUES(14, 117);
INSERT INTO question VALUES(117, '次の用語を説明しなさい。
「ビット」', '情報量の最小単位', 'IT 用語', '0 か 1 のどちらか。', '', '', 2, 1271070200, 1271070200, 'https://example.com/it/7', NULL);
INSERT INTO section VALUES(14, 118);
INSERT INTO question VALUES(118, '次の用語を説明しなさい。
「バイト」', '8 ビットをまとめた単位', NULL, '1 KiB = 1024 バイト。', '', '', 2, 1271070800, 1271078000, NULL, NULL);
INSERT INTO section VALUES(14, 119);
INSERT INTO question VALUES(119, '次の用語を説明しなさい。
「コンパイラ」', 'ソースコードを機械語に翻訳するプログラム', 'IT 用語', 'a.c -> a.exe', '', '', 2, 1271071400, 1271085800, 'https://example.com/it/9', NULL);
INSERT INTO section VALUES(14, 120);
INSERT INTO question VALUES(120, '次の用語を説明しなさい。
「データベース」', '整理して蓄えたデータの集まり', 'IT 用語', 'SELECT * FROM t WHERE a < 3 AND b > 5 のように問い合わせる。', '', '', 2, 1271072000, 1271072000, NULL, NULL);
INSERT INTO section VALUES(14, 121);
INSERT INTO question VALUES(121, '次の用語を説明しなさい。
「暗号化」', '第三者に読めない形にデータを変えること', 'IT 用語', '鍵がないと元に戻せない。', '', '', 2, 1271072600, 1271079800, 'https://example.com/it/11', NULL);
INSERT INTO section VALUES(14, 122);
INSERT INTO question VALUES(122, '次の用語を説明しなさい。
「バックアップ」', 'データの複製を別の場所に保存すること', NULL, '"3-2-1 ルール" が有名。', '', '', 2, 1271073200, 1271087600, NULL, NULL);
INSERT INTO section VALUES(14, 123);
INSERT INTO question VALUES(123, '次の用語を説明しなさい。
「ファイアウォール」', '不正な通信を遮断する仕組み', 'IT 用語', '許可 | 拒否 を規則で決める。', '', '', 2, 1271073800, 1271073800, 'https://example.com/it/13', NULL);
INSERT INTO section VALUES(14, 124);
INSERT INTO question VALUES(124, '次の用語を説明しなさい。
「ルータ」', '異なるネットワークの間でデータを中継する機器', 'IT 用語', '経路表を見て転送先を決める。', '', '', 2, 1271074400, 1271081600, NULL, NULL);
INSERT INTO section VALUES(14, 125);
INSERT INTO question VALUES(125, '次の用語を説明しなさい。
「キャッシュ」', 'よく使うデータを速い場所に一時的に置くこと', 'IT 用語', 'ヒット率 = ヒット数 / アクセス数', '', '', 2, 1271075000, 1271089400, 'https://example.com/it/15', NULL);
INSERT INTO section VALUES(15, 126);
INSERT INTO question VALUES(126, '「フランス」の首都は？', 'パリ', 'ローマ字で P から始まる', 'フランスの首都はパリ。
英語表記: Paris', 'paris.wav', 'Paris', 0, 1271075600, 1271075600, NULL, NULL);
INSERT INTO section VALUES(15, 127);
INSERT INTO question VALUES(127, '「ドイツ」の首都は？', 'ベルリン', 'ローマ字で B から始まる', 'ドイツの首都はベルリン。
英語表記: Berlin', 'berlin.wav', 'Berlin', 0, 1271076200, 1271083400, NULL, NULL);
INSERT INTO section VALUES(15, 128);
INSERT INTO question VALUES(128, '「イタリア」の首都は？', 'ローマ', 'ローマ字で R から始まる', 'イタリアの首都はローマ。
英語表記: Roma', 'roma.wav', 'Roma', 0, 1271076800, 1271091200, NULL, NULL);
INSERT INTO section VALUES(15, 129);
INSERT INTO question VALUES(129, '「スペイン」の首都は？', 'マドリード', 'ローマ字で M から始まる', 'スペインの首都はマドリード。
英語表記: Madrid', 'madrid.wav', 'Madrid', 0, 1271077400, 1271077400, NULL, NULL);
INSERT INTO section VALUES(15, 130);
INSERT INTO question VALUES(130, '「エジプト」の首都は？', 'カイロ', 'ローマ字で C から始まる', 'エジプトの首都はカイロ。
英語表記: Cairo', 'cairo.wav', 'Cairo', 0, 1271078000, 1271085200, NULL, NULL);
INSERT INTO section VALUES(15, 131);
INSERT INTO question VALUES(131, '「ケニア」の首都は？', 'ナイロビ', 'ローマ字で N から始まる', 'ケニアの首都はナイロビ。
英語表記: Nairobi', 'nairobi.wav', 'Nairobi', 0, 1271078600, 1271093000, NULL, NULL);
INSERT INTO section VALUES(15, 132);
INSERT INTO question VALUES(132, '「ブラジル」の首都は？', 'ブラジリア', 'ローマ字で B から始まる', 'ブラジルの首都はブラジリア。
英語表記: Brasilia', 'brasilia.wav', 'Brasilia', 0, 1271079200, 1271079200, NULL, NULL);
INSERT INTO section VALUES(15, 133);
INSERT INTO question VALUES(133, '「カナダ」の首都は？', 'オタワ', 'ローマ字で O から始まる', 'カナダの首都はオタワ。
英語表記: Ottawa', 'ottawa.wav', 'Ottawa', 0, 1271079800, 1271087000, NULL, NULL);
INSERT INTO section VALUES(15, 134);
INSERT INTO question VALUES(134, '「オーストラリア」の首都は？', 'キャンベラ', 'ローマ字で C から始まる', 'オーストラリアの首都はキャンベラ。
英語表記: Canberra', 'canberra.wav', 'Canberra', 0, 1271080400, 1271094800, NULL, NULL);
INSERT INTO section VALUES(15, 135);
INSERT INTO question VALUES(135, '「インド」の首都は？', 'ニューデリー', 'ローマ字で N から始まる', 'インドの首都はニューデリー。
英語表記: New Delhi', 'new_delhi.wav', 'New Delhi', 0, 1271081000, 1271081000, NULL, NULL);
INSERT INTO section VALUES(15, 136);
INSERT INTO question VALUES(136, '「タイ」の首都は？', 'バンコク', 'ローマ字で B から始まる', 'タイの首都はバンコク。
英語表記: Bangkok', 'bangkok.wav', 'Bangkok', 0, 1271081600, 1271088800, NULL, NULL);
INSERT INTO section VALUES(15, 137);
INSERT INTO question VALUES(137, '「トルコ」の首都は？', 'アンカラ', 'ローマ字で A から始まる', 'トルコの首都はアンカラ。
英語表記: Ankara', 'ankara.wav', 'Ankara', 0, 1271082200, 1271096600, NULL, NULL);
INSERT INTO section VALUES(15, 138);
INSERT INTO question VALUES(138, '「ペルー」の首都は？', 'リマ', 'ローマ字で L から始まる', 'ペルーの首都はリマ。
英語表記: Lima', 'lima.wav', 'Lima', 0, 1271082800, 1271082800, NULL, NULL);
INSERT INTO section VALUES(15, 139);
INSERT INTO question VALUES(139, '「ノルウェー」の首都は？', 'オスロ', 'ローマ字で O から始まる', 'ノルウェーの首都はオスロ。
英語表記: Oslo', 'oslo.wav', 'Oslo', 0, 1271083400, 1271090600, NULL, NULL);
INSERT INTO section VALUES(15, 140);
INSERT INTO question VALUES(140, '「ベトナム」の首都は？', 'ハノイ', 'ローマ字で H から始まる', 'ベトナムの首都はハノイ。
英語表記: Hanoi', 'hanoi.wav', 'Hanoi', 0, 1271084000, 1271098400, NULL, NULL);
INSERT INTO section VALUES(17, 141);
INSERT INTO question VALUES(141, '【過去問 1】
日本で一番高い山は？', '富士山', '3776 m', 'この解説は長い文章の例です。問題文や解説が何行にもわたることはよくあります。
1 行目: 基本的な考え方を確認します。
2 行目: 例外となる場合を説明します。
3 行目: よくある間違いとして、単位の書き忘れがあります。
4 行目: 最後に、似た問題との違いをまとめます。', '', '', 0, 1271084600, 1271084600, NULL, NULL);
INSERT INTO section VALUES(17, 142);
INSERT INTO question VALUES(142, '【過去問 2】
一年で昼が最も長い日を何という？', '夏至', '6月21日ごろ', '解説なし', '', NULL, 1, 1271085200, 1271092400, NULL, NULL);
INSERT INTO section VALUES(17, 143);
INSERT INTO question VALUES(143, '【過去問 3】
水が沸騰する温度は（1気圧）？', '100 ℃', '摂氏', '解説なし', '', '', 2, 1271085800, 1271100200, NULL, NULL);
INSERT INTO section VALUES(17, 144);
INSERT INTO question VALUES(144, '【過去問 4】
光が1秒間に進む距離は約何km？', '約30万km', '299,792,458 m/s', 'この解説は長い文章の例です。問題文や解説が何行にもわたることはよくあります。
1 行目: 基本的な考え方を確認します。
2 行目: 例外となる場合を説明します。
3 行目: よくある間違いとして、単位の書き忘れがあります。
4 行目: 最後に、似た問題との違いをまとめます。', '', NULL, 0, 1271086400, 1271086400, NULL, NULL);
INSERT INTO section VALUES(17, 145);
INSERT INTO question VALUES(145, '【過去問 5】
三角形の内角の和は？', '180度', '平面上の三角形', '解説なし', '', '', 1, 1271087000, 1271094200, NULL, NULL);
INSERT INTO section VALUES(17, 146);
INSERT INTO question VALUES(146, '【過去問 6】
"Hello" を日本語に訳すと？', 'こんにちは', 'あいさつ', '解説なし', '', NULL, 2, 1271087600, 1271102000, NULL, NULL);
INSERT INTO section VALUES(17, 147);
INSERT INTO question VALUES(147, '【過去問 7】
パス C:\Users\sample の区切り文字は？', '\ (バックスラッシュ)', 'Windows の場合', 'この解説は長い文章の例です。問題文や解説が何行にもわたることはよくあります。
1 行目: 基本的な考え方を確認します。
2 行目: 例外となる場合を説明します。
3 行目: よくある間違いとして、単位の書き忘れがあります。
4 行目: 最後に、似た問題との違いをまとめます。', '', '', 0, 1271088200, 1271088200, NULL, NULL);
INSERT INTO section VALUES(17, 148);
INSERT INTO question VALUES(148, '【過去問 8】
A|B の | を何と呼ぶ？', '縦棒
パイプ', 'キーボードの右上', '解説なし', '', NULL, 1, 1271088800, 1271096000, NULL, NULL);
INSERT INTO section VALUES(17, 149);
INSERT INTO question VALUES(149, '【過去問 9】
1 < 2 > 0 のうち正しい不等号はいくつ？', '2つ', '< と >', '解説なし', '', '', 2, 1271089400, 1271103800, NULL, NULL);
INSERT INTO section VALUES(17, 150);
INSERT INTO question VALUES(150, '【過去問 10】
空欄を埋めよ: 急がば＿＿', '回れ', 'ことわざ', 'この解説は長い文章の例です。問題文や解説が何行にもわたることはよくあります。
1 行目: 基本的な考え方を確認します。
2 行目: 例外となる場合を説明します。
3 行目: よくある間違いとして、単位の書き忘れがあります。
4 行目: 最後に、似た問題との違いをまとめます。', '', NULL, 0, 1271090000, 1271090000, NULL, NULL);
