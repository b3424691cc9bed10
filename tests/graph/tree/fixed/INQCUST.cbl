       IDENTIFICATION DIVISION.
       PROGRAM-ID. INQCUST.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY LEADW REPLACING LEADING ==PRE== BY ==WS==
                            TRAILING ==X== BY ==Y==.
       COPY lowname.
       PROCEDURE DIVISION.
           COPY INQCUST.
           COPY "CALLLIT.cpy".
           COPY NEST OF MYLIB.
           COPY CYCLEA.
           EXEC SQL INCLUDE SQLINC END-EXEC.
           CALL WS-PGM.
           CALL WS-Q-Y.
           CALL LOW-PGM.
           GOBACK.
