      *================================================================
      * BNKXFER: transfer between two accounts. Has the transfer posted,
      * then goes back to the menu.
      *================================================================
       IDENTIFICATION DIVISION.
       PROGRAM-ID. BNKXFER.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-COMMAREA             PIC X(100).
       LINKAGE SECTION.
       01  DFHCOMMAREA             PIC X(100).
       COPY BNKPROC.
           EXEC CICS LINK COMMAREA(WS-COMMAREA)
                PROGRAM('BNKPOST')
           END-EXEC.
           EXEC CICS XCTL PROGRAM('BNKMENU') END-EXEC.
