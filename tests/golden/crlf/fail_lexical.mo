within a;

"text
  on three
 lines" ?
