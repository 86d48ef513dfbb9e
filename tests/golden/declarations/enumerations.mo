type E = enumeration(a "first", b);
type F = enumeration(:);
