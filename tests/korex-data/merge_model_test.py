#!/usr/bin/env python3
"""merge against a model of its own: random keyed files with duplicate keys
on either side and unmatched keys, in both byte orders, merged by korex and
by the model below; then the refusals (unsorted data, a damaged file, key
errors), after which memory must be exactly as before."""
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dta  # noqa: E402

KOREX = sys.argv[1]


def run_korex(folder, lines):
    p = subprocess.run([KOREX], input=('\n'.join(lines) + '\n').encode(), cwd=folder,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    assert p.returncode == 0, p.stdout.decode('latin-1')
    return p.stdout.decode('latin-1')


def narrow_int(x):
    # A long stored into an int: missing from 2^15 on, and 32767 is int's missing code.
    return None if x is None or abs(x) >= 32767 else x


def model(master_vars, master, using_vars, using, key):
    """Rows merge must produce: the master observations in order, then the
    appended ones in file order. key: variable name, or None by position."""
    mnames = [v.name for v in master_vars]
    new = [v for v in using_vars if v.name not in mnames]
    upos = {v.name: j for j, v in enumerate(using_vars)}

    def completed(mrow, urow):
        return mrow + [urow[upos[v.name]] for v in new]

    def filled(urow):
        out = []
        for v in master_vars:
            if v.name not in upos:
                out.append('' if isinstance(v.type, int) else None)
                continue
            u = using_vars[upos[v.name]]
            x = urow[upos[v.name]]
            if isinstance(v.type, int) != isinstance(u.type, int):
                x = '' if isinstance(v.type, int) else None
            elif v.type == 'i' and u.type == 'l':
                x = narrow_int(x)
            out.append(x)
        return out + [urow[upos[v.name]] for v in new]

    if key is None:
        mkey = list(range(len(master)))
        ukey = list(range(len(using)))
    else:
        mk, uk = mnames.index(key), upos[key]
        mkey = [r[mk] for r in master]
        ukey = [r[uk] for r in using]
    rows = []
    for i, mrow in enumerate(master):
        same_m = [a for a in range(len(master)) if mkey[a] == mkey[i]]
        same_u = [b for b in range(len(using)) if ukey[b] == mkey[i]]
        if not same_u:
            rows.append(mrow + [('' if isinstance(v.type, int) else None) for v in new] + [1])
        else:
            j = same_m.index(i)
            rows.append(completed(mrow, using[same_u[min(j, len(same_u) - 1)]]) + [3])
    for b, urow in enumerate(using):
        same_m = [a for a in range(len(master)) if mkey[a] == ukey[b]]
        same_u = [c for c in range(len(using)) if ukey[c] == ukey[b]]
        j = same_u.index(b)
        if not same_m:
            rows.append(filled(urow) + [2])
        elif j >= len(same_m):
            rows.append(completed(master[same_m[-1]], urow) + [3])
    return [v.name for v in master_vars] + [v.name for v in new] + ['_merge'], rows


def random_files(rng, by_key):
    string_key = rng.random() < 0.4
    keys = ['k%d' % n for n in range(6)] if string_key else list(range(-3, 5))
    ktype = 3 if string_key else rng.choice(['i', 'l', 'd'])
    master_vars = [dta.Var('k', ktype), dta.Var('a', 'i'), dta.Var('c', 'l'), dta.Var('e', 'i'), dta.Var('d', 'f')]
    using_vars = [dta.Var('b', 'd'), dta.Var('k', ktype), dta.Var('c', 'l'), dta.Var('s', 5, label='a text'),
                  dta.Var('e', 'l'), dta.Var('d', 4)]
    def value(kind):
        if kind == 'i':
            return rng.choice([None, rng.randint(-300, 300)])
        if kind == 'l':
            return rng.choice([None, rng.randint(-40000, 40000)])
        if kind == 'd':
            return rng.choice([None, rng.uniform(-1e6, 1e6)])
        return rng.choice(['', 'x', 'abcde', 'Zz'])
    master = sorted(([rng.choice(keys), value('i'), value('l'), value('i'), float(rng.randint(0, 9))]
                     for _ in range(rng.randint(1, 25))), key=lambda r: r[0])
    using = sorted(([value('d'), rng.choice(keys), value('l'), value('s'), value('l'), value('s')]
                    for _ in range(rng.randint(0, 25))), key=lambda r: r[1])
    if not by_key:
        rng.shuffle(master)
    return master_vars, master, using_vars, using


def check_merge(folder, rng, trial):
    by_key = trial % 4 != 0
    mv, master, uv, using = random_files(rng, by_key)
    dta.write(os.path.join(folder, 'master.dta'), mv, master, sort=[1] if by_key else [])
    dta.write(os.path.join(folder, 'using.dta'), uv, using, sort=[2] if by_key else [], swap=rng.random() < 0.5)
    out = run_korex(folder, ['use master, clear', 'merge %susing using' % ('k ' if by_key else ''),
                             'save result, replace'])
    assert 'r(' not in out, out
    assert '(Note: e is long in using data but will be int now)' in out, out
    assert '(Note: d is str4 in using data but will be float now)' in out, out
    names, rows = model(mv, master, uv, using, 'k' if by_key else None)
    rv, rrows, sort, _ = dta.read(os.path.join(folder, 'result.dta'))
    assert [v.name for v in rv] == names, ([v.name for v in rv], names)
    assert sort == [], 'merged data must not be marked sorted'
    assert rv[-1].type == 'b' and rv[names.index('s')].label == 'a text'
    assert len(rrows) == len(rows), (trial, len(rrows), len(rows), out)
    for n, (want, got) in enumerate(zip(rows, rrows)):
        assert want == got, (trial, n + 1, want, got)


def expect_refusal(folder, session_tail, message, rc):
    """The master is in master.dta; the refused command must leave it whole."""
    out = run_korex(folder, ['use master, clear'] + session_tail + ['save after, replace'])
    assert message in out and 'r(%d);' % rc in out, (message, out)
    before = dta.read(os.path.join(folder, 'master.dta'))
    after = dta.read(os.path.join(folder, 'after.dta'))
    assert [v.name for v in after[0]] == [v.name for v in before[0]], out
    assert after[1] == before[1], out


def check_refusals(folder, rng):
    mv, master, uv, using = random_files(rng, True)
    using = using or [[1.0, master[0][0], 1, 'x', 2, 'y']]
    path = lambda n: os.path.join(folder, n)
    dta.write(path('master.dta'), mv, master, sort=[1])
    dta.write(path('unsorted.dta'), uv, using, sort=[])
    dta.write(path('wrongkey.dta'), uv, using, sort=[1])
    expect_refusal(folder, ['merge k using unsorted'], 'using data not sorted', 5)
    expect_refusal(folder, ['merge k using wrongkey'], 'using data not sorted', 5)
    dta.write(path('nokey.dta'), uv[2:], [r[2:] for r in using], sort=[])
    expect_refusal(folder, ['merge k using nokey'], 'k not found in using data', 111)
    whole = dta.encode(uv, using, sort=[2])
    records = len(using) * sum(v.width for v in uv)
    open(path('cut.dta'), 'wb').write(whole[:len(whole) - records // 2 - 1])
    expect_refusal(folder, ['merge k using cut'], 'unexpected end of file', 612)
    expect_refusal(folder, ['append using cut'], 'unexpected end of file', 612)
    open(path('header.dta'), 'wb').write(whole[:30])
    expect_refusal(folder, ['merge k using header'], 'not Korex format', 610)
    clash = [dta.Var('k', 6 if not isinstance(mv[0].type, int) else 'i')]
    dta.write(path('clash.dta'), clash, [], sort=[1])
    expect_refusal(folder, ['merge k using clash'], 'k is %s in using data' % ('str6' if clash[0].type == 6 else 'int'), 106)
    # Master not sorted by the keys.
    dta.write(path('master.dta'), mv, master, sort=[])
    expect_refusal(folder, ['merge k using unsorted'], 'master data not sorted', 5)


def main():
    rng = random.Random(int(os.environ.get('MERGE_SEED', '20261225')))
    with tempfile.TemporaryDirectory() as folder:
        for trial in range(int(os.environ.get('MERGE_TRIALS', '40'))):
            check_merge(folder, rng, trial)
        check_refusals(folder, rng)
    print('merge model: ok')


main()
