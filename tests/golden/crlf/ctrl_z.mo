within a;
 after the end of file ?
