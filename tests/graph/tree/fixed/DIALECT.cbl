       IDENTIFICATION DIVISION.
       PROGRAM-ID. DIALECT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-A       PIC X(8).
       01  WS-B       PIC X(8).
       78  K-PGM      VALUE 'SUBC'.
       01  WS-K       PIC X(8).
       01  WS-H       PIC X(8).
       PROCEDURE DIVISION.
           CALL STATIC 'SUBA'.
           CALL STDCALL 'SUBB'.
           READ IN-FILE AT END CALL "SUBC" END-READ.
           MOVE 'SUBA' TO WS-A WS-B.
           CALL WS-B.
           MOVE K-PGM TO WS-K.
           CALL WS-K.
           MOVE X'C1C2' TO WS-H.
           CALL WS-H.
           GOBACK.
