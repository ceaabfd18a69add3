// The step a link names (web/run_section/step_fragment.js): `#step=N` alone
// or after the program `#code=` carries, read and written.

import assert from 'node:assert/strict';
import { test } from 'node:test';

import { stepOfFragment, withStep, withoutStep } from '../../web/run_section/step_fragment.js';

test('the step a fragment names, and the fragment without it', () => {
    const cases = [
        { hash: '', step: null, rest: '' },
        { hash: '#step=5', step: 5, rest: '' },
        { hash: '#step=0', step: 0, rest: '' },
        { hash: '#step=', step: null, rest: '' },
        { hash: '#step=x', step: null, rest: '#step=x' },
        { hash: '#code=eJzLSM3JyQcABiwCFQ', step: null, rest: '#code=eJzLSM3JyQcABiwCFQ' },
        { hash: '#code=eJzLSM3JyQcABiwCFQ&step=17', step: 17, rest: '#code=eJzLSM3JyQcABiwCFQ' },
    ];
    for (const { hash, step, rest } of cases) {
        assert.deepEqual({ step: stepOfFragment(hash), rest: withoutStep(hash) }, { step, rest }, hash);
    }
});

test('a step written into a fragment, after the program where there is one', () => {
    assert.equal(withStep('', 3), '#step=3');
    assert.equal(withStep('#step=9', 1), '#step=1');
    assert.equal(withStep('#code=eJzLSM3JyQcABiwCFQ', 3), '#code=eJzLSM3JyQcABiwCFQ&step=3');
    assert.equal(withStep('#code=eJzLSM3JyQcABiwCFQ&step=17', 2), '#code=eJzLSM3JyQcABiwCFQ&step=2');
});
