within Library.Package Subpackage;           // error: a name too many
// Class headers: a name before a restriction is passed over, a name is
// read as a class only where a class may follow, and a class keyword before
// no name begins no class.
Headers package "A package"                  // error: the name first
  model A
    Real x;
  end A;
  Real y = x model * 2;                       // error: "model" in a value
  model B
    Real z;
    model .C                                  // error: no name
    Real w;
  end B;
  model D
    Real u end ;                              // error: an "end" too many
    Real v;
  end D;
  model E
    Real s;
  end Other;                                  // error: not the name of E
    Real r;
  end E;
end Headers;
