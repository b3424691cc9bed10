       IDENTIFICATION DIVISION.
       PROGRAM-ID. MENU.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY MENUOPT.
       01  WS-OPTION                   PIC 9(02).
       01  WS-NEXT                     PIC X(08) VALUE 'SIGNON'.
           88  WS-NEXT-HELP            VALUE 'HELPSCRN'.
       01  WS-ERROR-PGM                PIC X(08).
       LINKAGE SECTION.
       01  DFHCOMMAREA.
           05  CA-FROM-PROGRAM         PIC X(08).
       PROCEDURE DIVISION.
       MAIN-PARA.
           EXEC CICS HANDLE CONDITION PGMIDERR(NO-PROGRAM) END-EXEC
           EXEC CICS RECEIVE INTO(WS-OPTION) END-EXEC
           EVALUATE WS-OPTION
               WHEN 1 THRU 3
                   EXEC CICS XCTL PROGRAM(MENU-OPT-PGM(WS-OPTION))
                   END-EXEC
               WHEN 90
                   MOVE 'REPORTS' TO WS-NEXT
                   EXEC CICS XCTL PROGRAM(WS-NEXT) END-EXEC
               WHEN 91
                   MOVE 'ADMIN' TO WS-NEXT
                   EXEC CICS XCTL PROGRAM(WS-NEXT) END-EXEC
               WHEN 98
                   SET WS-NEXT-HELP TO TRUE
                   EXEC CICS LINK PROGRAM(WS-NEXT) END-EXEC
               WHEN 99
                   MOVE CA-FROM-PROGRAM TO WS-NEXT
                   EXEC CICS XCTL PROGRAM(WS-NEXT) END-EXEC
           END-EVALUATE
           PERFORM PICK-ERROR-PGM
           GO TO SEND-ERROR.
       PICK-ERROR-PGM.
           MOVE 'ERRLOG' TO WS-ERROR-PGM.
       NO-PROGRAM.
           MOVE 'NOPGM' TO WS-ERROR-PGM.
       SEND-ERROR.
           CALL WS-ERROR-PGM.
           EXEC CICS RETURN END-EXEC.
