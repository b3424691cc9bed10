      * ORDINV: prints the invoice of a finished order: net total,
      * tax and the payment date.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDINV.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  WS-TAX                  PIC 9(9)V99.
       01  WS-DUE-DATE             PIC 9(8).
       01  WS-DATE-STATUS          PIC XX.
       01  WS-PRINT-AMOUNT         PIC ZZZ,ZZZ,ZZ9.99.
       LINKAGE SECTION.
       COPY ORDAREA.
       PROCEDURE DIVISION USING ORDER-AREA.
       MAIN-PARA.
           CALL 'ORDTAX' USING OA-NET-TOTAL WS-TAX.
           COMPUTE WS-DUE-DATE = OA-ORDER-DATE + 30.
           CALL 'ORDDATE' USING WS-DUE-DATE WS-DATE-STATUS.
           DISPLAY 'INVOICE FOR ORDER ' OA-ORDER-NO
                   ' CUSTOMER ' OA-CUSTOMER.
           MOVE OA-NET-TOTAL TO WS-PRINT-AMOUNT.
           DISPLAY '  NET   ' WS-PRINT-AMOUNT.
           MOVE WS-TAX TO WS-PRINT-AMOUNT.
           DISPLAY '  TAX   ' WS-PRINT-AMOUNT.
           DISPLAY '  DUE   ' WS-DUE-DATE.
           GOBACK.
