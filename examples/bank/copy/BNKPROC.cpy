      * The PROCEDURE DIVISION header of every online program that is
      * started with a COMMAREA, and its first paragraph.
       PROCEDURE DIVISION USING DFHCOMMAREA.
       0000-ENTRY.
           MOVE DFHCOMMAREA TO WS-COMMAREA.
