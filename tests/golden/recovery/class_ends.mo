// Class headers and ends: a wrong end name is reported once, a stray "end"
// is passed over, a class without a name is read as a class, and a class
// that is not closed is closed by the end of the class around it.
package ClassEnds
  model A
    Real x;
  end B;                    // error: wrong name
  model C
    Real y;
  end ;                     // error: no name
  model F
    Real u;
  end Real u2;              // error: an "end" too many
  end F;
  model "no name"           // error: no class name
    Real t;
  end G;
  model D "no end"
    Real z;
    model E
      Real w;
    end E;
    Real v;
end ClassEnds;              // error: "end D" is missing
