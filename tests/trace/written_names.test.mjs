// Claims about library types' names (web/dwarf/written_names.js): each as
// DWARF spells it, and as the pages write it, the way a learner writes it;
// then the names of a program's own variables as the site's Clang
// compiles it.

import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { writtenName } from '../../web/dwarf/written_names.js';
import { mainVariables, skipUnlessBuilt } from './trace_setup.mjs';

describe('a name as DWARF spells it, written as a learner writes it', () => {
    const cases = [
        ['std::vector<int, std::allocator<int> >', 'std::vector<int>'],
        ['std::basic_string<char, std::char_traits<char>, std::allocator<char> >', 'std::string'],
        ['std::basic_string<wchar_t, std::char_traits<wchar_t>, std::allocator<wchar_t> >', 'std::wstring'],
        ['std::basic_string_view<char, std::char_traits<char> >', 'std::string_view'],
        [
            'std::vector<std::basic_string<char, std::char_traits<char>, std::allocator<char> >, ' +
                'std::allocator<std::basic_string<char, std::char_traits<char>, std::allocator<char> > > >',
            'std::vector<std::string>',
        ],
        [
            'std::map<int, double, std::less<int>, std::allocator<std::pair<const int, double> > >',
            'std::map<int, double>',
        ],
        ['std::set<char, std::less<char>, std::allocator<char> >', 'std::set<char>'],
        ['std::unique_ptr<Node, std::default_delete<Node> >', 'std::unique_ptr<Node>'],
        ['std::basic_ostream<char, std::char_traits<char> >', 'std::ostream'],
        [
            'std::priority_queue<int, std::vector<int, std::allocator<int> >, std::less<int> >',
            'std::priority_queue<int>',
        ],
        // Not the defaults: kept as written.
        ['std::vector<int, Pool<int> >', 'std::vector<int, Pool<int>>'],
        [
            'std::map<int, int, std::greater<int>, std::allocator<std::pair<const int, int> > >',
            'std::map<int, int, std::greater<int>>',
        ],
        ['std::array<int, 5>', 'std::array<int, 5>'],
        // A number as the compiler spells it, with its type, as written.
        ['std::array<int, 5UL>', 'std::array<int, 5>'],
        ['std::array<int, 5UL>::iterator', 'std::array<int, 5>::iterator'],
        ['std::bitset<8ul>', 'std::bitset<8>'],
        [
            'std::pair<const std::basic_string<char, std::char_traits<char>, std::allocator<char> >, int>',
            'std::pair<const std::string, int>',
        ],
        ['std::pair<int, char *>', 'std::pair<int, char*>'],
        ['std::vector<int, std::allocator<int> >::iterator', 'std::vector<int>::iterator'],
        // Not templates: as they are.
        ['Point', 'Point'],
        ['std::int32_t', 'std::int32_t'],
    ];
    for (const [dwarf, written] of cases) {
        test(`${dwarf} is ${written}`, () => assert.equal(writtenName(dwarf), written));
    }
});

const LIBRARY = `#include <map>
#include <string>
#include <vector>

int main()
{
    std::vector<int> squares = {1, 4, 9};
    std::string name = "Ada";
    std::map<std::string, int> ages;
    std::vector<std::string> names;
    return squares.size() + name.size() + ages.size() + names.size() > 100;
}
`;

describe("a program's library variables, as the site's Clang compiles them", { skip: skipUnlessBuilt }, () => {
    let types;
    before(async () => {
        const variables = await mainVariables(LIBRARY);
        types = Object.fromEntries(Object.entries(variables).map(([name, v]) => [name, v.type.name]));
    });
    const cases = [
        ['squares', 'std::vector<int>'],
        ['name', 'std::string'],
        ['ages', 'std::map<std::string, int>'],
        ['names', 'std::vector<std::string>'],
    ];
    for (const [name, type] of cases) {
        test(`${name}: ${type}`, () => assert.equal(types[name], type));
    }
});
