#pragma once
// Result codes of the operations that report them as the stored formats'
// documentation names them: 0 for success, negative for a failure.

#include "platform/WinTypes.h"

using HRESULT = LONG;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_UNEXPECTED = LONG(0x8000FFFFu);
inline constexpr HRESULT E_OUTOFMEMORY = LONG(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = LONG(0x80070057u);
inline constexpr HRESULT E_POINTER = LONG(0x80004003u);
inline constexpr HRESULT E_FAIL = LONG(0x80004005u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
