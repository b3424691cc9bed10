      *================================================================
      * BNKMENU: the teller's main menu. Receives the choice and passes
      * control to the program that serves it.
      *================================================================
       IDENTIFICATION DIVISION.
       PROGRAM-ID. BNKMENU.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-CHOICE               PIC X.
       01  WS-NEXT-PGM             PIC X(8).
       01  WS-COMMAREA             PIC X(100).
       PROCEDURE DIVISION.
       MAIN-PARA.
           EXEC CICS RECEIVE MAP('MENU') MAPSET('BNKSET')
                INTO(WS-CHOICE)
           END-EXEC.
           EVALUATE WS-CHOICE
               WHEN '1'
                   MOVE 'BNKACCT' TO WS-NEXT-PGM
               WHEN '2'
                   MOVE 'BNKXFER' TO WS-NEXT-PGM
               WHEN OTHER
                   EXEC CICS RETURN END-EXEC
           END-EVALUATE.
           EXEC CICS XCTL PROGRAM(WS-NEXT-PGM)
                COMMAREA(WS-COMMAREA)
           END-EXEC.
