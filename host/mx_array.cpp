// The embedded host's arrays: full matrices of the classes the toolbox meets
// (double real and complex, single, int32, uint32, logical, char), sparse
// double matrices in compressed-column form, struct arrays and cell arrays.
#include "embedded_host.h"
#include "host_state.h"
#include "mex.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Backs the mx functions with plain C++ vectors. Creators build an array, report it to the host's
// tracker and hand out a raw pointer; setters move a value into a struct or cell and report it as
// adopted; mxDestroyArray reports the end and deletes. Numeric, logical and char data sit in
// `real` and `imag`, while structs and cells use only `fields`, so each accessor relies on the
// class that was set at creation.
struct mxArray_tag {
    mxClassID classId = mxDOUBLE_CLASS;
    size_t rows = 0;
    size_t cols = 0;
    // Not the same as `imag` being non-empty: a 0 x 0 complex matrix has this flag set and no
    // imaginary data.
    bool complex = false;
    bool sparse = false;
    // Stored as doubles so that every class's data is suitably aligned.
    std::vector<double> real;
    std::vector<double> imag;
    std::vector<mwIndex> rowIndices;    // sparse only
    // One entry more than there are columns, so that the end of the last column can be read like
    // any other.
    std::vector<mwIndex> columnStarts;  // sparse only
    std::vector<std::string> fieldNames;  // struct only
    // Struct: element e's field f at e * fields + f; cell: element e at e. Owned.
    std::vector<mxArray*> fields;
    // Frees nested containers recursively: destroying a child runs this destructor for its own
    // children. Slots never set are null and skipped.
    ~mxArray_tag() {
        for (mxArray* field : fields)
            if (field) mxDestroyArray(field);
    }
};

namespace {

size_t elementSize(mxClassID classId) {
    switch (classId) {
    case mxDOUBLE_CLASS: return 8;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS: return 4;
    case mxCHAR_CLASS: return 2;
    case mxLOGICAL_CLASS: return 1;
    // Structs and cells land here: zero bytes an element gives them no data slots.
    default: return 0;
    }
}

// Rounds the byte count up to whole doubles. Three int32 values take 12 bytes, (12 + 7) / 8 = 2
// slots; five logicals, (5 + 7) / 8 = 1 slot; no elements, none.
size_t slotsFor(size_t elements, mxClassID classId) {
    return (elements * elementSize(classId) + sizeof(double) - 1) / sizeof(double);
}

mxArray* create(mxClassID classId, int rows, int cols, bool complex) {
    // A negative size becomes zero before the cast to size_t, which would otherwise turn it into a
    // huge count.
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    // Owned here until the call has noted it, so that an allocation that
    // fails on the way (and ends the call) leaks nothing.
    std::unique_ptr<mxArray_tag> array(new mxArray_tag);
    array->classId = classId;
    array->rows = static_cast<size_t>(rows);
    array->cols = static_cast<size_t>(cols);
    array->complex = complex;
    const size_t slots = slotsFor(array->rows * array->cols, classId);
    array->real.assign(slots, 0.0);
    if (complex) array->imag.assign(slots, 0.0);
    embedded::detail::noteCreated(array.get());
    return array.release();
}

// An empty vector's data() need not be null, so the empty case is spelled out. The cast drops
// const because the mx accessors give a writable pointer even for a const array.
double* dataOrNull(const std::vector<double>& data) {
    return data.empty() ? nullptr : const_cast<double*>(data.data());
}

}  // namespace

extern "C" {

size_t mxGetM(const mxArray* array) { return array->rows; }
size_t mxGetN(const mxArray* array) { return array->cols; }
// Counts positions, not stored values: a 3 x 4 sparse matrix made with nzmax 2 gives 12, though
// its data holds 2.
size_t mxGetNumberOfElements(const mxArray* array) { return array->rows * array->cols; }
// No class check: for a single or int32 array this is the same storage as mxGetData, and must not
// be read as doubles.
double* mxGetPr(const mxArray* array) { return dataOrNull(array->real); }
double* mxGetPi(const mxArray* array) { return dataOrNull(array->imag); }
void* mxGetData(const mxArray* array) { return dataOrNull(array->real); }
mxClassID mxGetClassID(const mxArray* array) { return array->classId; }
bool mxIsDouble(const mxArray* array) { return array->classId == mxDOUBLE_CLASS; }
bool mxIsInt32(const mxArray* array) { return array->classId == mxINT32_CLASS; }
bool mxIsUint32(const mxArray* array) { return array->classId == mxUINT32_CLASS; }
bool mxIsChar(const mxArray* array) { return array->classId == mxCHAR_CLASS; }
bool mxIsComplex(const mxArray* array) { return array->complex; }
bool mxIsSparse(const mxArray* array) { return array->sparse; }
bool mxIsLogical(const mxArray* array) { return array->classId == mxLOGICAL_CLASS; }
bool mxIsStruct(const mxArray* array) { return array->classId == mxSTRUCT_CLASS; }
bool mxIsCell(const mxArray* array) { return array->classId == mxCELL_CLASS; }

// The cell keeps ownership of what is returned. Null means a wrong class, an index past the end or
// a slot never set.
mxArray* mxGetCell(const mxArray* array, mwIndex index) {
    if (array->classId != mxCELL_CLASS || index >= array->fields.size()) return nullptr;
    return array->fields[index];
}
mxLogical* mxGetLogicals(const mxArray* array) {
    return array->classId == mxLOGICAL_CLASS ? static_cast<mxLogical*>(mxGetData(array)) : nullptr;
}

int mxGetString(const mxArray* array, char* buf, mwSize buflen) {
    if (buflen == 0) return 1;
    buf[0] = '\0';
    if (array->classId != mxCHAR_CLASS) return 1;
    const size_t length = array->rows * array->cols;
    const auto* chars = reinterpret_cast<const uint16_t*>(array->real.data());
    // One byte is kept for the terminator. With buflen 4, "hello" copies min(5, 3) = 3 characters,
    // leaves "hel" and returns 1 for the cut.
    const size_t copied = std::min(length, static_cast<size_t>(buflen - 1));
    for (size_t i = 0; i < copied; ++i) buf[i] = static_cast<char>(chars[i]);
    buf[copied] = '\0';
    return copied == length ? 0 : 1;
}

namespace {

// Case-sensitive; with duplicate names the first one wins. Gives -1 when there is none, hence the
// signed type.
std::ptrdiff_t fieldNumber(const mxArray* array, const char* name) {
    const auto& names = array->fieldNames;
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : found - names.begin();
}

}  // namespace

mxArray* mxGetField(const mxArray* array, mwIndex index, const char* name) {
    if (array->classId != mxSTRUCT_CLASS || index >= array->rows * array->cols) return nullptr;
    const std::ptrdiff_t f = fieldNumber(array, name);
    // With two fields, element 3's second field is at 3 * 2 + 1 = 7.
    return f < 0 ? nullptr : array->fields[index * array->fieldNames.size() + static_cast<size_t>(f)];
}

int mxGetNumberOfFields(const mxArray* array) { return static_cast<int>(array->fieldNames.size()); }

// The text belongs to the array and must not be used after the array is destroyed.
const char* mxGetFieldNameByNumber(const mxArray* array, int number) {
    if (number < 0 || static_cast<size_t>(number) >= array->fieldNames.size()) return nullptr;
    return array->fieldNames[static_cast<size_t>(number)].c_str();
}

mxArray* mxCreateDoubleMatrix_700(int rows, int cols, mxComplexity complexity) {
    return create(mxDOUBLE_CLASS, rows, cols, complexity == mxCOMPLEX);
}

mxArray* mxCreateNumericMatrix_700(int rows, int cols, mxClassID classId, mxComplexity complexity) {
    return create(classId, rows, cols, complexity == mxCOMPLEX);
}

mxArray* mxCreateLogicalMatrix_700(int rows, int cols) {
    return create(mxLOGICAL_CLASS, rows, cols, false);
}

mxArray* mxCreateSparse_700(int rows, int cols, int nzmax, mxComplexity complexity) {
    // At least one slot, so that the data pointer of a sparse matrix is never null.
    if (nzmax < 1) nzmax = 1;
    std::unique_ptr<mxArray_tag> array(new mxArray_tag);
    array->sparse = true;
    array->rows = rows < 0 ? 0 : static_cast<size_t>(rows);
    array->cols = cols < 0 ? 0 : static_cast<size_t>(cols);
    array->complex = complexity == mxCOMPLEX;
    // Only the stored elements exist, as in MATLAB: a reader that takes the
    // data for rows x cols consecutive values runs off its end.
    array->real.assign(static_cast<size_t>(nzmax), 0.0);
    if (array->complex) array->imag.assign(static_cast<size_t>(nzmax), 0.0);
    array->rowIndices.assign(static_cast<size_t>(nzmax), 0);
    // All starts equal to zero describe a matrix whose columns are all empty, whatever nzmax is.
    array->columnStarts.assign(array->cols + 1, 0);
    embedded::detail::noteCreated(array.get());
    return array.release();
}

mxArray* mxCreateDoubleScalar(double value) {
    mxArray* array = create(mxDOUBLE_CLASS, 1, 1, false);
    array->real[0] = value;
    return array;
}

mxArray* mxCreateString(const char* text) {
    const size_t length = std::strlen(text);
    // Empty text becomes 0 x 0, not 1 x 0; "ab" becomes 1 x 2.
    mxArray* array = create(mxCHAR_CLASS, length == 0 ? 0 : 1, static_cast<int>(length), false);
    auto* chars = reinterpret_cast<uint16_t*>(array->real.data());
    // Going through unsigned char stops sign extension where char is signed: byte 0xE9 is stored
    // as 0x00E9, not 0xFFE9.
    for (size_t i = 0; i < length; ++i) chars[i] = static_cast<unsigned char>(text[i]);
    return array;
}

mxArray* mxCreateLogicalScalar(mxLogical value) {
    mxArray* array = create(mxLOGICAL_CLASS, 1, 1, false);
    *mxGetLogicals(array) = value ? 1 : 0;
    return array;
}

mxArray* mxCreateStructMatrix_700(int rows, int cols, int nfields, const char** fieldnames) {
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    std::unique_ptr<mxArray_tag> array(new mxArray_tag);
    array->classId = mxSTRUCT_CLASS;
    array->rows = static_cast<size_t>(rows);
    array->cols = static_cast<size_t>(cols);
    for (int f = 0; f < nfields; ++f) array->fieldNames.emplace_back(fieldnames[f]);
    // One null slot for each field of each element: a 1 x 3 struct with two fields gets 6.
    array->fields.assign(array->rows * array->cols * array->fieldNames.size(), nullptr);
    embedded::detail::noteCreated(array.get());
    return array.release();
}

// A wrong class, index or name returns before anything changes, so `value` is not adopted and its
// ownership stays as it was.
void mxSetField(mxArray* array, mwIndex index, const char* name, mxArray* value) {
    if (array->classId != mxSTRUCT_CLASS || index >= array->rows * array->cols) return;
    const std::ptrdiff_t f = fieldNumber(array, name);
    if (f < 0) return;
    mxArray*& slot = array->fields[index * array->fieldNames.size() + static_cast<size_t>(f)];
    // Setting the value already held must stop here: the next step would destroy it and then store
    // the dangling pointer.
    if (slot == value) return;
    if (slot) mxDestroyArray(slot);
    slot = value;
    // Owned by the struct from now on: not one of the call's loose arrays.
    if (value) embedded::detail::noteAdopted(value);
}

mxArray* mxCreateCellMatrix_700(int rows, int cols) {
    if (rows < 0) rows = 0;
    if (cols < 0) cols = 0;
    std::unique_ptr<mxArray_tag> array(new mxArray_tag);
    array->classId = mxCELL_CLASS;
    array->rows = static_cast<size_t>(rows);
    array->cols = static_cast<size_t>(cols);
    array->fields.assign(array->rows * array->cols, nullptr);
    embedded::detail::noteCreated(array.get());
    return array.release();
}

// Same ownership rules as mxSetField: the old content is destroyed and the new one adopted. A null
// value just empties the slot.
void mxSetCell(mxArray* array, mwIndex index, mxArray* value) {
    if (array->classId != mxCELL_CLASS || index >= array->fields.size()) return;
    mxArray*& slot = array->fields[index];
    if (slot == value) return;
    if (slot) mxDestroyArray(slot);
    slot = value;
    if (value) embedded::detail::noteAdopted(value);
}

void mxDestroyArray(mxArray* array) {
    // Reported before the delete, while the pointer is still valid. Children are reported in turn
    // as the destructor destroys them.
    embedded::detail::noteDestroyed(array);
    delete array;
}

}  // extern "C"

namespace embedded {

// Makes an array with dimensions but no data, so a huge size costs no memory. Data accessors
// return null, and the tracker is not told: the ArrayPtr alone owns it.
ArrayPtr makeUnbacked(mxClassID classId, std::size_t rows, std::size_t cols) {
    auto* array = new mxArray_tag;
    array->classId = classId;
    array->rows = rows;
    array->cols = cols;
    return ArrayPtr(array);
}

// The raw storage, real part then imaginary, including padding up to a whole double: three int32
// values give 16 bytes, the last 4 zero unless written to. Dimensions, class, sparse indices and
// fields are left out.
std::vector<unsigned char> bytesOf(const mxArray* array) {
    std::vector<unsigned char> bytes;
    for (const std::vector<double>* part : {&array->real, &array->imag}) {
        const auto* first = reinterpret_cast<const unsigned char*>(part->data());
        bytes.insert(bytes.end(), first, first + part->size() * sizeof(double));
    }
    return bytes;
}

}  // namespace embedded
