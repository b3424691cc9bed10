000100* ORDTAX: the sales tax of a net amount, rounded to the cent.     ORDTAX01
000200 IDENTIFICATION DIVISION.                                         ORDTAX01
000300 PROGRAM-ID. ORDTAX.                                              ORDTAX01
000400 DATA DIVISION.                                                   ORDTAX01
000500 WORKING-STORAGE SECTION.                                         ORDTAX01
000600 01  WS-TAX-RATE             PIC V999 VALUE .075.                 ORDTAX01
000700 LINKAGE SECTION.                                                 ORDTAX01
000800 01  LK-NET                  PIC 9(9)V99.                         ORDTAX01
000900 01  LK-TAX                  PIC 9(9)V99.                         ORDTAX01
001000 PROCEDURE DIVISION USING LK-NET LK-TAX.                          ORDTAX01
001100 MAIN-PARA.                                                       ORDTAX01
001200     COMPUTE LK-TAX ROUNDED = LK-NET * WS-TAX-RATE.               ORDTAX01
001300     GOBACK.                                                      ORDTAX01
