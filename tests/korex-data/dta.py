"""Reads and writes korex data files from their byte layout alone, so that
tests can build inputs and check results without korex's own reader."""
import struct

NUMERIC = {'b': ('b', 1, 127), 'i': ('h', 2, 32767), 'l': ('i', 4, 2147483647),
           'f': ('f', 4, None), 'd': ('d', 8, None)}
FLOAT_MISSING = 2.0 ** 127
MISSING = 2.0 ** 333


class Var:
    """type: 'b' 'i' 'l' 'f' 'd', or the width N of a strN."""

    def __init__(self, name, type, format='', value_label='', label=''):
        self.name, self.type = name, type
        self.format = format or ('%9s' if isinstance(type, int) else '%9.0g')
        self.value_label, self.label = value_label, label

    @property
    def code(self):
        return 127 + self.type if isinstance(self.type, int) else ord(self.type)

    @property
    def width(self):
        return self.type if isinstance(self.type, int) else NUMERIC[self.type][1]


def _field(text, n):
    b = text.encode('latin-1')[:n]
    return b + b'\0' * (n - len(b))


def _cell(var, x, order):
    if isinstance(var.type, int):
        return _field(x or '', var.type)
    fmt, _, miss = NUMERIC[var.type]
    if x is None:
        x = miss if miss is not None else (FLOAT_MISSING if var.type == 'f' else MISSING)
    return struct.pack(order + fmt, x)


def encode(vars, rows, sort=(), sets=(), swap=False, label=''):
    """The bytes of a data file; rows hold None for missing values."""
    o = '>' if swap else '<'
    K = len(vars)
    fmt = 0x68 if any(v.type == 'b' for v in vars) else 0x67
    out = bytes([fmt, 1 if swap else 2, 1, 0]) + struct.pack(o + 'HI', K, len(rows)) + _field(label, 32)
    out += bytes(v.code for v in vars)
    out += b''.join(_field(v.name, 9) for v in vars)
    out += b''.join(struct.pack(o + 'h', s) for s in list(sort) + [0] * (K + 1 - len(sort)))
    out += b''.join(_field(v.format, 7) for v in vars)
    out += b''.join(_field(v.value_label, 9) for v in vars)
    out += b''.join(_field(v.label, 32) for v in vars)
    out += b''.join(b''.join(_cell(v, x, o) for v, x in zip(vars, r)) for r in rows)
    for name, entries in sets:
        out += struct.pack(o + 'h', len(entries)) + _field(name, 10)
        out += b''.join(struct.pack(o + 'h', v) for v, _ in entries)
        out += b''.join(_field(t, 8) for _, t in entries)
    return out


def write(path, vars, rows, **kw):
    with open(path, 'wb') as f:
        f.write(encode(vars, rows, **kw))


def _text(b):
    return b.split(b'\0', 1)[0].decode('latin-1')


def read(path):
    """(vars, rows, sort list, value-label sets) of a file korex wrote."""
    data = open(path, 'rb').read()
    assert data[0] in (0x67, 0x68) and data[1] == 2, 'not a little-endian korex data file'
    K, N = struct.unpack_from('<HI', data, 4)
    p = 42
    codes = data[p:p + K]; p += K
    names = [_text(data[p + 9 * k:p + 9 * k + 9]) for k in range(K)]; p += 9 * K
    sort = [s for s in struct.unpack_from('<%dh' % (K + 1), data, p)]; p += 2 * K + 2
    sort = sort[:sort.index(0)]
    formats = [_text(data[p + 7 * k:p + 7 * k + 7]) for k in range(K)]; p += 7 * K
    vlabs = [_text(data[p + 9 * k:p + 9 * k + 9]) for k in range(K)]; p += 9 * K
    labels = [_text(data[p + 32 * k:p + 32 * k + 32]) for k in range(K)]; p += 32 * K
    vars = [Var(names[k], codes[k] - 127 if codes[k] >= 128 else chr(codes[k]), formats[k], vlabs[k], labels[k])
            for k in range(K)]
    rows = []
    for _ in range(N):
        row = []
        for v in vars:
            b = data[p:p + v.width]; p += v.width
            if isinstance(v.type, int):
                row.append(_text(b))
                continue
            fmt, _, miss = NUMERIC[v.type]
            x = struct.unpack('<' + fmt, b)[0]
            if x == miss or (v.type == 'f' and x == FLOAT_MISSING) or (v.type == 'd' and x == MISSING):
                x = None
            row.append(x)
        rows.append(row)
    sets = []
    while p + 12 <= len(data):
        n = struct.unpack_from('<h', data, p)[0]
        name = _text(data[p + 2:p + 12]); p += 12
        values = struct.unpack_from('<%dh' % n, data, p); p += 2 * n
        texts = [_text(data[p + 8 * k:p + 8 * k + 8]) for k in range(n)]; p += 8 * n
        sets.append((name, list(zip(values, texts))))
    return vars, rows, sort, sets
