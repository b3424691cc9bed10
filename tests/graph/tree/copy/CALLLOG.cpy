      * Every caller logs through LOGGER, which the tree does not hold.
           CALL 'LOGGER' USING LK-AREA.
