select TYPE from ELEMENT_INFO where EID=1.0 -- c
/* x */ ;