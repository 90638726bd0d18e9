// Result codes and error areas: the 16-bit outcome of every operation.
#pragma once

#include <cstdint>

using RunCode = uint16_t;

// Ranges: 0 success; 1..119 record and key statuses; 120 completed;
// 121..127 warnings; 128 and above errors.
namespace rc {
// Zero lets callers use a result as a condition: "if (RunCode code = f()) return code;" leaves on
// every other value, statuses and warnings included, whereas RETURN_IF_ERROR lets 1 to 127 pass.
constexpr RunCode Ok = 0;
constexpr RunCode KeyNotFound = 1;
constexpr RunCode EndOfFile = 2;
constexpr RunCode Completed = 120;
constexpr RunCode UserCanceled = 122;
constexpr RunCode NullExpression = 123;
constexpr RunCode UndefWarning = 124;
constexpr RunCode TypeWarning = 125;
constexpr RunCode BadUserData = 126;
constexpr RunCode OutOfData = 127;
// Shares 128 with TypeMismatch, so the lowest error is also the bound isError compares with; an
// error numbered below it would slip through RETURN_IF_ERROR.
constexpr RunCode FirstError = 128;
constexpr RunCode TypeMismatch = 128;
// strReplaceStable gives this when its text is still changing after the last permitted round.
constexpr RunCode LoopFailure = 129;
constexpr RunCode DiskIo = 130;
constexpr RunCode FileIo = 131;
constexpr RunCode ProcedureExecution = 132;
constexpr RunCode BadExpression = 140;
constexpr RunCode InternalError = 141;
constexpr RunCode ScreenEnviron = 143;
// A full temporary stack; strFormat turns it into StringTooLong when the caller's capacity was the
// limit instead.
constexpr RunCode OutOfMemory = 145;
constexpr RunCode StringTooLong = 146;
constexpr RunCode SyntaxError = 147;
// mainRun returns this when it is given no connection step.
constexpr RunCode FeatureRemoved = 148;
constexpr RunCode DimStructError = 149;
constexpr RunCode BadStringType = 150;
constexpr RunCode BadFileNumber = 151;
constexpr RunCode FormatFailure = 152;
constexpr RunCode MemoryAllocErr = 154;
constexpr RunCode LoadStrError = 156;
constexpr RunCode VarNameError = 157;
constexpr RunCode BadCommandLine = 158;
constexpr RunCode StrOutBound = 159;
constexpr RunCode FileOutBound = 161;
constexpr RunCode SqlError = 162;
constexpr RunCode BadInputData = 163;
constexpr RunCode FileNotFound = 164;
constexpr RunCode FileExist = 165;
constexpr RunCode FileOpening = 166;
constexpr RunCode ChildExecError = 167;
constexpr RunCode DataOutBound = 168;
constexpr RunCode FileNotInit = 169;
constexpr RunCode SystemCmdError = 173;
constexpr RunCode PermissionDenied = 175;
constexpr RunCode MemoryLeaks = 178;
constexpr RunCode MemoryOverflow = 180;
constexpr RunCode DataAlreadyExist = 184;
// The largest 16-bit value, so isError holds for it too.
constexpr RunCode Undefined = 65535;
}  // namespace rc

// Error areas: which part of the system raised a recorded error.
namespace area {
// Area numbers overlap the run codes (1 is also KeyNotFound), so the code and area arguments of
// errorRecord must not be swapped.
constexpr uint32_t StringInit = 1;
constexpr uint32_t StringAssign = 2;
// strReplace records a failed build here, strReplaceStable a text that does not settle.
constexpr uint32_t StrConcat = 3;
constexpr uint32_t VarNmAssign = 4;
constexpr uint32_t DataFileCtrl = 5;
constexpr uint32_t IndexDelete = 6;
constexpr uint32_t SqlConnect = 7;
constexpr uint32_t SqlExec = 8;
constexpr uint32_t ExecCompiler = 9;
constexpr uint32_t MallocMemAcums = 10;
constexpr uint32_t ExecRunTime = 11;
constexpr uint32_t VarStruct = 12;
constexpr uint32_t ExpExec = 13;
constexpr uint32_t Sort = 14;
constexpr uint32_t BufferFld = 15;
constexpr uint32_t DynStrings = 16;
constexpr uint32_t StructFuncs = 17;
constexpr uint32_t FormatStrings = 18;
constexpr uint32_t Streams = 19;
constexpr uint32_t DataFile = 20;
constexpr uint32_t LocalLists = 21;
constexpr uint32_t Screens = 22;
constexpr uint32_t Lins = 23;
constexpr uint32_t TreeIo = 24;
constexpr uint32_t Devices = 25;
constexpr uint32_t AuxParamMantAcceptAux = 26;
constexpr uint32_t HtmlScan = 27;
constexpr uint32_t LoadSqlStruct = 28;
}  // namespace area

// 127 gives false and 128 true; false alone does not mean success, since 1 to 127 give it as well.
constexpr bool isError(RunCode code) { return code >= rc::FirstError; }

// Propagates an error (128 and above) to the caller; lower codes go on.
#define RETURN_IF_ERROR(expr)                          \
  do {                                                 \
    if (RunCode rc_ = (expr); isError(rc_)) return rc_; \
  } while (0)
