function f
external "C" y = g(x) annotation(Library = "m");
end f;
function h
external;
end h;
function k
external "C" g(x);
end k;
