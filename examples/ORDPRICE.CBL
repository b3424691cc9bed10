      * ORDPRICE: prices one order line from the price list and
      * adds it to the order's total.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDPRICE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
       01  PRICE-LIST.
           05  FILLER  PIC X(15) VALUE 'IT000100001250'.
           05  FILLER  PIC X(15) VALUE 'IT000200004999'.
           05  FILLER  PIC X(15) VALUE 'IT000300000375'.
       01  PRICE-TABLE REDEFINES PRICE-LIST.
           05  PRICE-ENTRY OCCURS 3 TIMES INDEXED BY PX.
               10  PE-ITEM         PIC X(8).
               10  PE-PRICE        PIC 9(5)V99.
       01  WS-AMOUNT               PIC 9(9)V99.
       LINKAGE SECTION.
       COPY ORDAREA.
       PROCEDURE DIVISION USING ORDER-AREA.
       MAIN-PARA.
           SET PX TO 1.
           SEARCH PRICE-ENTRY
               AT END
                   MOVE 'ITEM HAS NO PRICE' TO OA-MESSAGE
                   SET OA-LINE-INVALID TO TRUE
                   CALL 'ORDMSG' USING ORDER-AREA
                   GOBACK
               WHEN PE-ITEM(PX) = OA-ITEM
                   CONTINUE
           END-SEARCH.
      D    DISPLAY 'ORDPRICE ' OA-ITEM ' AT ' PE-PRICE(PX).
           COMPUTE WS-AMOUNT = PE-PRICE(PX) * OA-QUANTITY.
           ADD WS-AMOUNT TO OA-NET-TOTAL.
           GOBACK.
