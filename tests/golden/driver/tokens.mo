within;
// a line comment
/* a block
   comment */ a.*b "s\tt";