model extends M(k) "doc"
  Real y;
end M;
