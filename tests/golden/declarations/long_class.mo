encapsulated partial package P "doc"
end P;
