      *================================================================
      * BNKACCT: account inquiry. Has the customer read, then goes back
      * to the menu.
      *================================================================
       IDENTIFICATION DIVISION.
       PROGRAM-ID. BNKACCT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-COMMAREA             PIC X(100).
       01  LIT-MENU-PGM            PIC X(8) VALUE 'BNKMENU'.
       01  WS-TO-PGM               PIC X(8).
       LINKAGE SECTION.
       01  DFHCOMMAREA             PIC X(100).
       COPY BNKPROC.
           EXEC CICS LINK PROGRAM('BNKCUST')
                COMMAREA(WS-COMMAREA)
           END-EXEC.
           MOVE LIT-MENU-PGM TO WS-TO-PGM.
           EXEC CICS XCTL PROGRAM(WS-TO-PGM) END-EXEC.
