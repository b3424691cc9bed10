       IDENTIFICATION DIVISION.
       PROGRAM-ID. COPYPD.
       DATA DIVISION.
       LINKAGE SECTION.
       01  LK-AREA  PIC X(20).
       COPY PDHEAD.
           CALL 'SUBB'.
           COPY CALLLOG.
           COPY NOTFOUND.
           GOBACK.
