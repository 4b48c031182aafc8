#!/usr/bin/env python3
"""Writes the data files of fixtures/ from the byte layout (dta.py), apart
from korex: run it in this folder after changing it, and commit the files."""
import os

import dta

V = dta.Var
os.makedirs('fixtures', exist_ok=True)


def put(name, *args, **kw):
    dta.write(os.path.join('fixtures', name + '.dta'), *args, **kw)


# Three masters, five using records by position and by key; x is float in
# memory and long in the file, y and its labels are new, written in the
# other byte order.
put('m3', [V('id', 'i'), V('x', 'f', '%9.2f', '', 'x of master')], [[1, 1.5], [2, 2.5], [4, None]], sort=[1],
    sets=[('xl', [(1, 'one')])])
put('u5', [V('id', 'i'), V('y', 'l', '%10.0g', 'ylbl', 'y from using'), V('x', 'l'), V('name', 6)],
    [[1, 100, 7, 'Ann'], [2, -2, 8, 'Bob'], [3, None, 9, ''], [5, 70000, 10, 'Eve'], [6, 6, 11, 'Fay']],
    sort=[1], swap=True, sets=[('ylbl', [(100, 'hundred'), (-2, 'minus 2')]), ('xl', [(1, 'uno')])])
# Duplicate keys on each side.
put('dupm', [V('k', 'b'), V('a', 'i')], [[1, 10], [1, 11], [2, 20], [3, 30]], sort=[1])
put('dupu', [V('k', 'b'), V('b', 'i')], [[1, 100], [2, 200], [2, 201], [2, 202], [4, 400]], sort=[1])
# A string key, and a file in which the key is numeric.
put('skey', [V('s', 4), V('v', 'd')], [['a', 1.25], ['b', 2.5], ['c', None]], sort=[1])
put('nkey', [V('s', 'i')], [[1]], sort=[1])
# Limits: 255 variables; a record of 4160 bytes.
put('wide255', [V('v%d' % k, 'b') for k in range(1, 256)], [[1] * 255])
put('rec4096', [V('w', 80)] * 52, [[''] * 52])  # one name: no new variable after the first
whole = dta.encode([V('id', 'i'), V('q', 'd')], [[1, 1.0], [2, 2.0], [3, 3.0]], sort=[1])
open('fixtures/cut.dta', 'wb').write(whole[:-5])
