# Writes a model with one long argument list of n elements:
#   awk -v n=N -f gen.awk               a brace constructor {1, 1, ...}
#   awk -v n=N -v form=named -f gen.awk a call f(a = 1, a = 1, ...)
BEGIN {
  if (form == "named") {
    printf "model M\n  Real x = f(a = 1"
    for (i = 1; i < n; i++) printf ", a = 1"
    print ");\nend M;"
  } else {
    printf "model M\n  Real x[:] = {1"
    for (i = 1; i < n; i++) printf ", 1"
    print "};\nend M;"
  }
}
