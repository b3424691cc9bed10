       IDENTIFICATION DIVISION.
       PROGRAM-ID. SUBB.
       DATA DIVISION.
       LINKAGE SECTION.
       01  LK-AREA  PIC X(20).
       PROCEDURE DIVISION.
           GOBACK.
           ENTRY 'SUBB-ALT' USING LK-AREA.
           CALL
               'SUBC'.
           GOBACK.
