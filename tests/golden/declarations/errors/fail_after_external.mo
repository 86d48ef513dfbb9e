function f
external;
equation
end f;
