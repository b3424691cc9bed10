      * ORDAREA: the order line as the order programs pass it on.
       01  ORDER-AREA.
           05  OA-LINE.
               10  OA-ORDER-NO     PIC 9(6).
               10  OA-CUSTOMER     PIC X(8).
               10  OA-ITEM         PIC X(8).
               10  OA-QUANTITY     PIC 9(5).
               10  OA-ORDER-DATE   PIC 9(8).
           05  OA-LINE-STATE       PIC X.
               88  OA-LINE-VALID   VALUE 'V'.
               88  OA-LINE-INVALID VALUE 'I'.
           05  OA-DATE-STATUS      PIC XX.
           05  OA-NET-TOTAL        PIC 9(9)V99.
           05  OA-MESSAGE          PIC X(40).
