within Library.Package;
