package Thermo "Property functions for liquid water"
  type Temperature = Real(unit = "K", min = 0) "Absolute temperature";
  type Phase = enumeration(liquid "Below boiling", boiling, vapour);

  constant Real density = 998.2 "Density at 20 degC, kg/m3";
  constant Real tableT[5] = {273.15, 298.15, 323.15, 348.15, 373.15};
  constant Real tableCp[5] = {4217.6, 4181.3, 4180.6, 4193.1, 4215.9};

  function specificHeat "Specific heat capacity by linear interpolation"
    input Temperature T;
    output Real cp "J/(kg.K)";
  protected
    Integer i = 1;
    Real w "Weight of the upper table point";
  algorithm
    if T <= tableT[1] then
      cp := tableCp[1];
      return;
    elseif T >= tableT[end] then
      cp := tableCp[end];
      return;
    end if;
    while T > tableT[i + 1] loop
      i := i + 1;
    end while;
    w := (T - tableT[i]) / (tableT[i + 1] - tableT[i]);
    cp := (1 - w) * tableCp[i] + w * tableCp[i + 1];
  end specificHeat;

  function meanHeat "Mean specific heat over a temperature range"
    input Temperature T1;
    input Temperature T2;
    input Integer n = 10 "Number of intervals";
    output Real cpMean;
  protected
    Real sum = 0;
  algorithm
    for k in 0:n loop
      sum := sum + specificHeat(T1 + (T2 - T1) * k / n);
    end for;
    cpMean := sum / (n + 1);
  end meanHeat;

  function phaseAt "Phase of water at atmospheric pressure"
    input Temperature T;
    output Phase p;
  algorithm
    p := if T < 373.15 then Phase.liquid
      elseif T > 373.15 then Phase.vapour else Phase.boiling;
    annotation(Inline = true);
  end phaseAt;
end Thermo;
