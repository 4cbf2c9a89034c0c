// The export command's texts. They are the program's own and the tests compare them byte for byte.
#include "ui/ExportMessages.h"

#include <cstddef>

namespace {

struct MessageRow {
    ExportMessage message;
    const wchar_t* text;
};

// In the order of ExportMessage, so that a message is its row's index (checked below).
constexpr MessageRow kMessages[] = {
    {ExportMessage::AskExport, L"問題集\n \"%s\"\nを\n \"%s\"\nに出力しますか？"},
    {ExportMessage::AskOverwrite,
     L"既にフォルダ\n \"%s\"\nが存在します。上書きしますか？\n\n"
     L"「はい」を押すと、新しいファイルを書き終えてから、今のフォルダを中身ごとごみ箱に移します。"},
    // What stands at the folder's name is looked at before the overwrite question: a file or a
    // link is named as what it is, and nothing is written.
    {ExportMessage::FileInTheWay,
     L"出力先と同じ名前のファイル\n \"%s\"\nがあります。ファイルは置き換えないため、何も書き出していません。\n\n"
     L"ファイルの名前を変えるか、別の場所に移してから、もう一度出力してください。"},
    {ExportMessage::LinkInTheWay,
     L"出力先と同じ名前で、ほかの場所へのリンク\n \"%s\"\nがあります。リンクもリンク先も置き換えないため、"
     L"何も書き出していません。\n\nリンクの名前を変えるか、別の場所に移してから、もう一度出力してください。"},
    // A replace that could not set the old folder aside: both begin with the program's line for
    // that outcome, and go on with the cause.
    {ExportMessage::FolderHeld,
     L"ディレクトリの削除に失敗しました\n\n"
     L"既にあるフォルダ\n \"%s\"\nを、ほかのプログラムが使用中のため移動できませんでした。"
     L"置き換えをやめたので、何も変更していません。\n\n"
     L"そのフォルダや中のファイルを開いているプログラムを閉じてから、もう一度出力してください。"},
    {ExportMessage::RemoveFailed,
     L"ディレクトリの削除に失敗しました\n\n"
     L"既にあるフォルダ\n \"%s\"\nを移動できなかったため、置き換えをやめました。何も変更していません。"},
    {ExportMessage::Done, L"エクスポートが完了しました"},
    {ExportMessage::DoneOldKept,
     L"エクスポートが完了しました\n\n前のフォルダはごみ箱に移せなかったため、\n \"%s\"\nとして残しました。"
     L"要らなければ削除してください。"},
    {ExportMessage::FileFailed, L"ファイルの出力に失敗しました"},
    {ExportMessage::NewKept,
     L"ファイルの出力に失敗しました\n\n書き出したフォルダに\n \"%s\"\nの名前を付けられませんでした"
     L"（ほかのプログラムがフォルダを使用中です）。新しく書き出したファイルは\n \"%s\"\nにあります。"},
    // The same when the name was taken while the document was written (no program held anything).
    {ExportMessage::NewKeptNameTaken,
     L"ファイルの出力に失敗しました\n\n書き出したフォルダに\n \"%s\"\nの名前を付けられませんでした"
     L"（書き出している間に、同じ名前のものができていました）。新しく書き出したファイルは\n \"%s\"\nにあります。"},
    {ExportMessage::OldIsAt, L"前のフォルダは\n \"%s\"\nにあります。"},
    {ExportMessage::NothingChosen, L"出力する問題集が選択されていません。"},
    {ExportMessage::NoSuchElement, L"選択された問題集がデータベースに見つかりません。"},
    {ExportMessage::NoCollections,
     L"このデータベースには、まだ問題集がありません。何も書き出していません。\n\n"
     L"P-Study System で問題集を作ってから、もう一度出力してください。"},
    {ExportMessage::NoDesktop, L"デスクトップフォルダの場所を取得できませんでした。"},
    {ExportMessage::PathTooLong, L"出力先のパスが長すぎます。問題集の名前を短くしてください。"},
    {ExportMessage::DifferentFolder,
     L"同じ名前で別のフォルダ\n \"%s\"\nが見つかりました。このフォルダは上書きできないため、出力を中止しました。"},
    // Also the message of 出力 when the choice itself cannot be looked up for the lock.
    {ExportMessage::DatabaseBusy,
     L"P-Study System がデータベースを使用中のため、読み込めませんでした。しばらくしてからもう一度出力してください。"},
    {ExportMessage::DatabaseDamaged, L"データベースファイルが壊れているため、出力を中止しました。"},
    {ExportMessage::DatabaseIoError, L"データベースファイルを読み込めなかったため、出力を中止しました。"},
    {ExportMessage::OutOfMemory, L"メモリが不足したため、出力を中止しました。"},
    {ExportMessage::DatabaseError, L"データベースを読み込めなかったため、出力を中止しました。"},
    {ExportMessage::TooManyBlocks,
     L"フォルダの中に同じフォルダが何重にも入っていて出力が終わらないため、出力を中止しました。"},
    {ExportMessage::AskRescue,
     L"データベースファイルが壊れているため、出力を中止しました。\n\n"
     L"まだ読める問題だけを出力しますか？\n\n"
     L"「はい」を押すと、データベースを修復したコピーを一時フォルダに作り、そこから出力します。"
     L"データベースファイルそのものは変更しません。"},
    {ExportMessage::RescueFailed, L"データベースを修復したコピーを作れなかったため、出力を中止しました。"},
    {ExportMessage::RescueTargetLost,
     L"選択された問題集はデータベースの壊れた部分にあったため、読み出せませんでした。何も出力していません。"},
    // What a rescued export's document holds and what the damage took, added to its message.
    {ExportMessage::RescuedQuestions, L"\n\n壊れたデータベースから読めた問題 %s 問を出力しました。"},
    {ExportMessage::RescueHitCollections, L"\n\n問題の内容が失われた問題集（%s 件、失われた問題 %s 問）:"},
    {ExportMessage::RescueHitPath, L"\n %s"},
    {ExportMessage::RescueHitMore, L"\n ほか %s 件"},
    {ExportMessage::RescueLostWhole, L"\n\n丸ごと失われたフォルダ・問題集: %s 件"},
    {ExportMessage::RescueLinksLost,
     L"\n\n問題集と問題のつながりの一部も読めなかったため、ほかにも失われた問題や問題集があるかもしれません。"},
};

constexpr bool rowsInOrder() {
    for (size_t i = 0; i < sizeof(kMessages) / sizeof(kMessages[0]); ++i) {
        if (static_cast<size_t>(kMessages[i].message) != i) return false;
    }
    return true;
}
static_assert(rowsInOrder(), "kMessages lists the messages in the order of ExportMessage");

}  // namespace

const wchar_t* exportText(ExportMessage message) { return kMessages[static_cast<size_t>(message)].text; }

const wchar_t* exportText(ExportStatus status) {
    switch (status) {
    case ExportStatus::Ready: return nullptr;
    case ExportStatus::Done: return exportText(ExportMessage::Done);
    case ExportStatus::DoneOldKept: return exportText(ExportMessage::DoneOldKept);
    case ExportStatus::NewKept: return exportText(ExportMessage::NewKept);
    case ExportStatus::NothingChosen: return exportText(ExportMessage::NothingChosen);
    case ExportStatus::NoSuchElement: return exportText(ExportMessage::NoSuchElement);
    case ExportStatus::NoCollections: return exportText(ExportMessage::NoCollections);
    case ExportStatus::PathTooLong: return exportText(ExportMessage::PathTooLong);
    case ExportStatus::DifferentFolder: return exportText(ExportMessage::DifferentFolder);
    case ExportStatus::FileInTheWay: return exportText(ExportMessage::FileInTheWay);
    case ExportStatus::LinkInTheWay: return exportText(ExportMessage::LinkInTheWay);
    case ExportStatus::FolderHeld: return exportText(ExportMessage::FolderHeld);
    case ExportStatus::RemoveFailed: return exportText(ExportMessage::RemoveFailed);
    case ExportStatus::FileFailed: return exportText(ExportMessage::FileFailed);
    case ExportStatus::DatabaseBusy: return exportText(ExportMessage::DatabaseBusy);
    case ExportStatus::DatabaseDamaged: return exportText(ExportMessage::DatabaseDamaged);
    case ExportStatus::DatabaseIoError: return exportText(ExportMessage::DatabaseIoError);
    case ExportStatus::OutOfMemory: return exportText(ExportMessage::OutOfMemory);
    case ExportStatus::DatabaseError: return exportText(ExportMessage::DatabaseError);
    case ExportStatus::TooManyBlocks: return exportText(ExportMessage::TooManyBlocks);
    }
    return exportText(ExportMessage::FileFailed);
}
