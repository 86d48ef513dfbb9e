// A line comment
within a.b; /* a block
comment */
"a string
over two lines, a lonecarriage return"
