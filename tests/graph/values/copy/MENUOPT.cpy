       01  MENU-OPTIONS.
           05  MENU-OPT-COUNT          PIC 9(02) VALUE 3.
           05  MENU-OPTIONS-DATA.
               10  FILLER              PIC 9(02) VALUE 1.
               10  FILLER              PIC X(20) VALUE 'Account view'.
               10  FILLER              PIC X(08) VALUE 'ACCTVIEW'.
               10  FILLER              PIC 9(02) VALUE 2.
               10  FILLER              PIC X(20) VALUE 'Account update'.
               10  FILLER              PIC X(08) VALUE 'ACCTUPDT'.
               10  FILLER              PIC 9(02) VALUE 3.
               10  FILLER              PIC X(20) VALUE 'Card list'.
               10  FILLER              PIC X(08) VALUE 'CARDLIST'.
           05  MENU-OPTIONS-TABLE REDEFINES MENU-OPTIONS-DATA.
               10  MENU-OPT OCCURS 3 TIMES.
                   15  MENU-OPT-NUM    PIC 9(02).
                   15  MENU-OPT-NAME   PIC X(20).
                   15  MENU-OPT-PGM    PIC X(08).
