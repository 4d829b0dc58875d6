// The precompiled headers the tests share are made from this empty unit.
