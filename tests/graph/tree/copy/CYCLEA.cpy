           COPY CYCLEB.
