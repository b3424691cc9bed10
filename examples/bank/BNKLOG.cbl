      *================================================================
      * BNKLOG: writes one line of the audit log.
      *================================================================
       IDENTIFICATION DIVISION.
       PROGRAM-ID. BNKLOG.
       DATA DIVISION.
       LINKAGE SECTION.
       01  LK-TEXT                 PIC X(40).
       PROCEDURE DIVISION USING LK-TEXT.
           DISPLAY 'BNKLOG: ' LK-TEXT.
           GOBACK.
