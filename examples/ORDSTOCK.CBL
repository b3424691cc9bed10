      * ORDSTOCK: reserves the ordered quantity of an item. A line
      * that the stock cannot cover is kept for back order.
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ORDSTOCK.
       ENVIRONMENT DIVISION.
       INPUT-OUTPUT SECTION.
       FILE-CONTROL.
           SELECT STOCK-FILE ASSIGN TO 'STOCK.DAT'
               ORGANIZATION IS INDEXED
               ACCESS MODE IS RANDOM
               RECORD KEY IS SR-ITEM.
       DATA DIVISION.
       FILE SECTION.
       FD  STOCK-FILE.
       01  STOCK-RECORD.
           05  SR-ITEM             PIC X(8).
           05  SR-ON-HAND          PIC 9(7).
       LINKAGE SECTION.
       COPY ORDAREA.
       PROCEDURE DIVISION USING ORDER-AREA.
       MAIN-PARA.
           OPEN I-O STOCK-FILE.
           MOVE OA-ITEM TO SR-ITEM.
           READ STOCK-FILE
               INVALID KEY
                   MOVE 'ITEM NOT IN STOCK FILE' TO OA-MESSAGE
                   CALL 'ORDMSG' USING ORDER-AREA
               NOT INVALID KEY
                   PERFORM RESERVE-QUANTITY
           END-READ.
           CLOSE STOCK-FILE.
           GOBACK.

       RESERVE-QUANTITY.
           IF SR-ON-HAND < OA-QUANTITY
               MOVE 'KEPT FOR BACK ORDER' TO OA-MESSAGE
               CALL 'ORDMSG' USING ORDER-AREA
           ELSE
               SUBTRACT OA-QUANTITY FROM SR-ON-HAND
               REWRITE STOCK-RECORD
           END-IF.
