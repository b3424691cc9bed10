           COPY INNER.
