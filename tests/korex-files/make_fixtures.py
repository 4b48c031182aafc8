#!/usr/bin/env python3
# Writes the data files in fixtures/ from the byte layout, independently of
# korex: run it from this folder after changing it, and commit the files.
import struct
W = {'b':1,'i':2,'l':4,'f':4,'d':8}
def width(t): return W[t] if isinstance(t,str) else t-127
def code(t): return ord(t) if isinstance(t,str) else t
MISS = {'b':127,'i':32767,'l':2147483647}
def cell(t, x, swap):
    e = '>' if swap else '<'
    if isinstance(t,int):  # string
        b = x.encode()[:t-127]; return b + b'\0'*(t-127-len(b))
    if x is None:
        if t in MISS: x = MISS[t]
        elif t == 'f': return struct.pack(e+'f', 2.0**127)
        else: return struct.pack(e+'d', 2.0**333)
    return struct.pack(e+{'b':'b','i':'h','l':'i','f':'f','d':'d'}[t], x)
def pad(s, n): b = s.encode()[:n]; return b + b'\0'*(n-len(b))
def make(vars, rows, label='', sort=(), sets=(), swap=False, old=False, fmtbyte=None):
    # vars: list of (name, type, format, vlabname, varlabel)
    K = len(vars); N = len(rows); e = '>' if swap else '<'
    if old:
        h = bytes([0x66,0,1,0]) + struct.pack('<HH', K, N) + pad(label,32)
    else:
        fb = fmtbyte or (0x68 if any(v[1]=='b' for v in vars) else 0x67)
        h = bytes([fb, 1 if swap else 2, 1, 0]) + struct.pack(e+'HI', K, N) + pad(label,32)
    out = h + bytes(code(v[1]) for v in vars)
    out += b''.join(pad(v[0],9) for v in vars)
    sl = list(sort) + [0]*(K+1-len(sort))
    out += b''.join(struct.pack(e+'h', s) for s in sl)
    out += b''.join(pad(v[2],7) for v in vars)
    out += b''.join(pad(v[3],9) for v in vars)
    out += b''.join(pad(v[4],32) for v in vars)
    for r in rows:
        out += b''.join(cell(v[1], x, swap) for v, x in zip(vars, r))
    for name, entries in sets:
        out += struct.pack(e+'h', len(entries)) + pad(name,10)
        out += b''.join(struct.pack(e+'h', v) for v,_ in entries)
        out += b''.join(pad(l,8) for _,l in entries)
    return out


def people(**kw):
    vars = [('id', 'i', '%8.0g', '', 'Person number'),
            ('name', 127 + 8, '%9s', '', 'First name'),
            ('sex', 'b', '%8.0g', 'sexlbl', ''),
            ('height', 'f', '%9.2f', '', 'Height in metres'),
            ('income', 'l', '%10.0g', '', 'Yearly income'),
            ('score', 'd', '%10.0g', '', '')]
    rows = [[1, 'Ann', 1, 1.62, 31000, 0.5],
            [2, 'bob', 0, 1.80, None, -1.25],
            [3, 'Carl', 0, None, 45000, None],
            [4, 'Dora', 1, 1.70, 28000, 2.0]]
    sets = [('sexlbl', [(0, 'male'), (1, 'female')]), ('unused', [(1, 'one')])]
    args = dict(label='People of the file tests', sort=[1], sets=sets)
    args.update(kw)
    return make(vars, rows, **args)


def main():
    open('fixtures/people.dta', 'wb').write(people())
    open('fixtures/swapped.dta', 'wb').write(people(swap=True))
    open('fixtures/oldform.dta', 'wb').write(people(old=True))
    good = people(sets=())
    open('fixtures/cut.dta', 'wb').write(good[:200])
    open('fixtures/short.dta', 'wb').write(good[:30])
    open('fixtures/notdata.dta', 'wb').write(b'id,name\n1,Ann\n')
    wide = [('v%d' % k, 'f', '%9.0g', '', '') for k in range(1, 121)]
    open('fixtures/wide.dta', 'wb').write(make(wide, [[0] * 120]))
    bad = bytearray(good)
    bad[43] = ord('x')
    open('fixtures/badtype.dta', 'wb').write(bytes(bad))
    big = people(sets=[('sexlbl', [(k, 'v') for k in range(600)])])
    open('fixtures/bigset.dta', 'wb').write(big)
    lying = bytearray(good)
    lying[6:10] = (40000).to_bytes(4, 'little')
    open('fixtures/manyobs.dta', 'wb').write(bytes(lying))
    ties = [('k', 'i', '%8.0g', '', ''), ('id', 'i', '%8.0g', '', '')]
    keys = [3, 1, 2, 3, 1, 2, 3, 1]
    open('fixtures/ties.dta', 'wb').write(make(ties, [[k, i + 1] for i, k in enumerate(keys)]))
    import os
    os.makedirs('fixtures/sub', exist_ok=True)
    open('fixtures/sub/inner.dta', 'wb').write(people())


main()
