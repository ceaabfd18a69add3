// Runs DWARF 4's line-number program (.debug_line) for one unit: its file
// table and its rows, each { address, file, line, column, isStmt,
// endSequence }. For WebAssembly an address is an offset into the code
// section. Versions 2 to 4 of 32-bit DWARF are read; others are refused.

import { ByteReader } from '../bytes/byte_reader.js';
import { readUnitStart } from './info.js';

const STANDARD = {
    copy: 1,
    advancePc: 2,
    advanceLine: 3,
    setFile: 4,
    setColumn: 5,
    negateStmt: 6,
    setBasicBlock: 7,
    constAddPc: 8,
    fixedAdvancePc: 9,
    setPrologueEnd: 10,
    setEpilogueBegin: 11,
    setIsa: 12,
};
const EXTENDED = { endSequence: 1, setAddress: 2, defineFile: 3, setDiscriminator: 4 };

function readHeader(reader) {
    const { end, version } = readUnitStart(reader, 'the line table is');
    const headerLength = reader.u32();
    const programStart = reader.at + headerLength;
    const minInstructionLength = reader.u8();
    if (version >= 4) reader.u8(); // the most operations an instruction holds: 1 but for VLIW
    const defaultIsStmt = reader.u8() !== 0;
    const lineBase = (reader.u8() << 24) >> 24;
    const lineRange = reader.u8();
    const opcodeBase = reader.u8();
    const opcodeLengths = [0];
    for (let i = 1; i < opcodeBase; i++) opcodeLengths.push(reader.u8());
    const directories = [''];
    for (let directory = reader.cString(); directory !== ''; directory = reader.cString()) directories.push(directory);
    const files = [null];
    for (let name = reader.cString(); name !== ''; name = reader.cString())
        files.push(readFileEntry(reader, name, directories));
    reader.at = programStart;
    return {
        end,
        minInstructionLength,
        defaultIsStmt,
        lineBase,
        lineRange,
        opcodeBase,
        opcodeLengths,
        directories,
        files,
    };
}

function readFileEntry(reader, name, directories) {
    const directory = directories[reader.uleb()] ?? '';
    reader.uleb(); // modification time
    reader.uleb(); // length
    return { name, directory };
}

// { files: [null, { name, directory }...] (numbered from 1), rows }.
export function readLineProgram(lines, offset) {
    const reader = new ByteReader(lines, offset);
    const header = readHeader(reader);
    const rows = [];
    let state = null;
    const reset = () => {
        state = { address: 0, file: 1, line: 1, column: 0, isStmt: header.defaultIsStmt };
    };
    const emit = (endSequence = false) => rows.push({ ...state, endSequence });
    const advance = (operations) => {
        state.address += operations * header.minInstructionLength;
    };
    reset();
    while (reader.at < header.end) {
        const opcode = reader.u8();
        if (opcode >= header.opcodeBase) {
            const adjusted = opcode - header.opcodeBase;
            advance(Math.floor(adjusted / header.lineRange));
            state.line += header.lineBase + (adjusted % header.lineRange);
            emit();
        } else if (opcode === 0) {
            const length = reader.uleb();
            const next = reader.at + length;
            const extended = reader.u8();
            if (extended === EXTENDED.endSequence) {
                emit(true);
                reset();
            } else if (extended === EXTENDED.setAddress) {
                state.address = length === 5 ? reader.u32() : reader.u64();
            } else if (extended === EXTENDED.defineFile) {
                header.files.push(readFileEntry(reader, reader.cString(), header.directories));
            }
            // DW_LNE_set_discriminator and vendors' extensions: skipped.
            reader.at = next;
        } else {
            runStandard(opcode, reader, state, header, { emit, advance });
        }
    }
    return { files: header.files, rows };
}

function runStandard(opcode, reader, state, header, { emit, advance }) {
    switch (opcode) {
        case STANDARD.copy:
            emit();
            break;
        case STANDARD.advancePc:
            advance(reader.uleb());
            break;
        case STANDARD.advanceLine:
            state.line += reader.sleb();
            break;
        case STANDARD.setFile:
            state.file = reader.uleb();
            break;
        case STANDARD.setColumn:
            state.column = reader.uleb();
            break;
        case STANDARD.negateStmt:
            state.isStmt = !state.isStmt;
            break;
        case STANDARD.constAddPc:
            advance(Math.floor((255 - header.opcodeBase) / header.lineRange));
            break;
        case STANDARD.fixedAdvancePc:
            state.address += reader.u16();
            break;
        case STANDARD.setBasicBlock:
        case STANDARD.setPrologueEnd:
        case STANDARD.setEpilogueBegin:
            break;
        default:
            // An opcode this reader does not know: its operands, by the
            // header's count, are skipped.
            for (let i = 0; i < header.opcodeLengths[opcode]; i++) reader.uleb();
    }
}

// The unit's file table alone, without running its program.
export function readLineFiles(lines, offset) {
    return readHeader(new ByteReader(lines, offset)).files;
}
