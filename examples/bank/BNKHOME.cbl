      *================================================================
      * BNKHOME: the sign-on screen. Ends its task and names the
      * transaction that serves the teller's choice: the menu or one of
      * the screens behind it start only when CICS runs that one.
      *================================================================
       IDENTIFICATION DIVISION.
       PROGRAM-ID. BNKHOME.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-CHOICE               PIC X.
       01  WS-NEXT-TRAN            PIC X(4).
       01  WS-COMMAREA             PIC X(100).
       PROCEDURE DIVISION.
       MAIN-PARA.
           EXEC CICS RECEIVE MAP('HOME') MAPSET('BNKSET')
                INTO(WS-CHOICE)
           END-EXEC.
           EVALUATE WS-CHOICE
               WHEN 'A'
                   MOVE 'BKAC' TO WS-NEXT-TRAN
               WHEN 'T'
                   MOVE 'BKXF' TO WS-NEXT-TRAN
               WHEN OTHER
                   MOVE 'BKMN' TO WS-NEXT-TRAN
           END-EVALUATE.
           EXEC CICS RETURN TRANSID(WS-NEXT-TRAN)
                COMMAREA(WS-COMMAREA)
           END-EXEC.
