model M "a\"b"
  "c\"d\\";
end M;
