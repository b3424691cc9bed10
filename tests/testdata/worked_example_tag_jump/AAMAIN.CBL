      * AAMAIN: prints the account list, one formatted line each.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. AAMAIN.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT ACCOUNT-FILE ASSIGN TO 'ACCOUNTS.DAT'
               ORGANIZATION IS LINE SEQUENTIAL.
       DATA DIVISION.
       FILE SECTION.
       FD  ACCOUNT-FILE.
       01  ACCOUNT-RECORD          PIC X(20).
       WORKING-STORAGE SECTION.
       01  WS-END-OF-FILE          PIC X VALUE 'N'.
           88  END-OF-FILE         VALUE 'Y'.
       01  WS-LINE                 PIC X(40).
       01  WS-COUNT                PIC 9(5) VALUE ZERO.
       PROCEDURE DIVISION.
       MAIN-PARA.
           OPEN INPUT ACCOUNT-FILE.
           PERFORM READ-ACCOUNT.
           PERFORM PRINT-ACCOUNT UNTIL END-OF-FILE.
           PERFORM PRINT-TOTAL.
           CLOSE ACCOUNT-FILE.
           STOP RUN.
      *
      * One account line: AASUB1 formats it.
      *
       PRINT-ACCOUNT.
           CALL 'AASUB1' USING ACCOUNT-RECORD WS-LINE.
           DISPLAY WS-LINE.
           ADD 1 TO WS-COUNT.
           PERFORM READ-ACCOUNT.
      *
       READ-ACCOUNT.
           READ ACCOUNT-FILE
               AT END SET END-OF-FILE TO TRUE
           END-READ.
      *
       PRINT-TOTAL.
           CALL 'AASUB2' USING WS-LINE.
           MOVE 'TOTAL' TO ACCOUNT-RECORD.
           IF WS-COUNT = ZERO
               DISPLAY 'NO ACCOUNTS'
           ELSE
               PERFORM PRINT-COUNT
           END-IF.
      *
       PRINT-COUNT.
           MOVE WS-COUNT TO ACCOUNT-RECORD(7:5).
      * The total line goes through the same formatting as an
      * account line, so both line up.
      *
       PRINT-COUNT-LINE.
           CALL 'AASUB1' USING ACCOUNT-RECORD WS-LINE.
           DISPLAY WS-LINE.
