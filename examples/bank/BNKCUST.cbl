      *================================================================
      * BNKCUST: reads a customer record for the online programs and
      * logs the read.
      *================================================================
       IDENTIFICATION DIVISION.
       PROGRAM-ID. BNKCUST.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       COPY BNKLOGW REPLACING ==:SRC:== BY ==CUST==.
       LINKAGE SECTION.
       01  DFHCOMMAREA             PIC X(100).
       PROCEDURE DIVISION USING DFHCOMMAREA.
           EXEC CICS READ FILE('CUSTFILE') INTO(DFHCOMMAREA)
                RIDFLD(DFHCOMMAREA(1:10))
           END-EXEC.
           MOVE 'CUSTOMER READ' TO CUST-LOG-TEXT.
           CALL CUST-LOG-PGM USING CUST-LOG-TEXT.
           EXEC CICS RETURN END-EXEC.
