// SPDX-License-Identifier: BSD-3-Clause
// o3avk._core: the engine of o3_avk for Python. The computation is the
// program's own library; this file only moves numbers between numpy and it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <o3avk/calendar.h>
#include <o3avk/errors.h>
#include <o3avk/export_layout.h>
#include <o3avk/kernels.h>
#include <o3avk/output_reader.h>
#include <o3avk/output_writer.h>
#include <o3avk/provenance.h>
#include <o3avk/station.h>
#include <o3avk/station_name.h>
#include <o3avk/threads.h>

namespace py = pybind11;
using namespace o3avk;

namespace {

// Records handed to a worker at a time.
constexpr std::size_t records_per_task = 4096;

using double_array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Makes a directory something a file name can be appended to directly: "data" becomes "data/" and
// "data/" stays as it is. An empty string stays empty, so names still resolve in the current
// directory; adding the slash there would point them at the root.
std::string directory_prefix(std::string directory) {
    if (!directory.empty() && directory.back() != '/') directory += '/';
    return directory;
}

// o3avk's exception of each failure kind, by the kind's value: the classes
// the kinds' table names, made once and kept by the module.
std::array<py::handle, std::size(failure_kinds)> exception_types;

// Walks the table once at import and leaves one Python class per kind in exception_types, then
// installs the translator that reads them. The table's order matters: a base defined by another
// row must come before the rows derived from it, or the look-up falls through to builtins and the
// import fails.
void register_exception_types(py::module_& module) {
    const py::module_ builtins = py::module_::import("builtins");
    for (const failure_kind_row& row : failure_kinds) {
        py::object type;
        // A row without a base names a class Python already has. That class is used as it stands
        // and is not added to the module.
        if (row.python_base == nullptr) {
            type = builtins.attr(row.python_class);
        } else {
            // A base the table made earlier, or a built-in.
            const py::object base =
                py::hasattr(module, row.python_base) ? module.attr(row.python_base) : builtins.attr(row.python_base);
            // PyErr_NewExceptionWithDoc wants the dotted form module.class, and tracebacks show
            // this name, so the prefix is read from the module itself.
            const std::string qualified = py::str(module.attr("__name__")).cast<std::string>() + "." + row.python_class;
            // The call returns a new reference, which reinterpret_steal takes over without
            // counting it again. The base is only borrowed, and the null last argument means no
            // extra class attributes.
            type = py::reinterpret_steal<py::object>(
                PyErr_NewExceptionWithDoc(qualified.c_str(), row.python_doc, base.ptr(), nullptr));
            // A null result comes with Python's error indicator already set; error_already_set
            // picks that error up and carries it out of the import.
            if (!type) throw py::error_already_set();
            module.add_object(row.python_class, type);
        }
        // release() gives up ownership without lowering the reference count, so the bare handle in
        // the array stays valid for the life of the process and no static destructor touches
        // Python after the interpreter has ended. The kind's value is the index, so the values
        // must run from 0 to one less than the number of rows.
        exception_types[static_cast<std::size_t>(row.kind)] = type.release();
    }
    // pybind11 calls this for a C++ exception leaving a bound function. It can capture nothing
    // that would need freeing, so it finds the classes through the namespace-scope array. An
    // exception other than run_error passes out of the lambda, and pybind11 tries its next
    // translator.
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            // Rethrowing a null exception_ptr is undefined, hence the test.
            if (failure) std::rethrow_exception(failure);
        } catch (const run_error& error) {
            PyErr_SetString(exception_types[static_cast<std::size_t>(error.kind())].ptr(), error.what());
        }
    });
}

// The failure of a kind about the values given (there is no file to name).
py::error_already_set failure_of(failure_kind kind, const std::string& message) {
    // The constructor of error_already_set fetches the pending Python error, so the indicator has
    // to be set first. Both steps use the Python API, so the caller must hold the interpreter
    // lock. The exception is returned, not thrown: callers write throw failure_of(...).
    PyErr_SetString(exception_types[static_cast<std::size_t>(kind)].ptr(), message.c_str());
    return py::error_already_set();
}

// The values a Station is made of, checked as a run checks its parameter
// file, and finite (the range checks let NaN through, and no parameter file
// can hold one).
void check_station_values(const run_parameters& p) {
    // Finiteness is tested before the ranges because a NaN makes each ordered comparison false, so
    // a test of the form "below the minimum or above the maximum" would accept it.
    const auto require_finite = [](const char* what, double value) {
        if (!std::isfinite(value)) {
            throw failure_of(failure_kind::parameter,
                             "the " + std::string(what) + " " + diagnostic_number(value) + " is not a finite number");
        }
    };
    // The values the range checks test, the position as given (a pickle may
    // hold it apart from the one used), and the longitude, which only the
    // albedo look-up's clamp bounds.
    for (const range_rule& rule : range_rules) {
        // With the monthly maps the fixed albedo is not used, so rules marked for it are skipped;
        // from_values_checked leaves 0.0 in the field in that case.
        if (rule.only_with_fixed_albedo && p.albedo_source == climatology_albedo_source) continue;
        // rule.value is a pointer to a member of run_parameters, so p.*rule.value reads whichever
        // field the rule is about.
        require_finite(rule.what, p.*rule.value);
    }
    require_finite("latitude", p.latitude_as_read);
    require_finite("longitude", p.longitude_as_read);
    // By now the values tested above are known to be finite, and the finding returned here is
    // turned into text by check_finding from the same parameters.
    if (const range_check check = check_run_parameters(p); check != range_check::passed) {
        throw failure_of(failure_kind::parameter, check_finding(check, p));
    }
}

// An unknown name is a usage error, raised at once. The callers that build a station from a
// directory or from values do this first, before they read tables, so a misspelt mode costs no
// file access.
gap_mode gap_mode_of(const std::string& name) {
    if (const auto mode = parse_gap_mode(name)) return *mode;
    throw failure_of(failure_kind::usage, gap_mode_usage_error(name));
}

// An explicit count wins over the setting, and must lie between 1 and most_threads inclusive; zero
// and negative counts are refused, not read as "automatic". Both callers run this while they still
// hold the interpreter lock, which the failures need in order to build a Python exception.
int threads_to_use(std::optional<int> threads) {
    if (threads) {
        if (*threads < 1 || *threads > most_threads) {
            throw failure_of(failure_kind::usage,
                             "threads must be a whole number from 1 to " + diagnostic_number(most_threads));
        }
        return *threads;
    }
    // An empty optional here means that the setting could not be used. It is reported as an error
    // and no default is put in its place.
    const std::optional<int> setting = thread_count_setting();
    if (!setting) {
        throw failure_of(failure_kind::usage, thread_count_setting_error());
    }
    return *setting;
}

// A station ready to compute: its tables and the engine over them.
class station {
public:
    // Members are initialised in the order they are declared, not in the order of this list.
    // engine_ is built from *tables_, so tables_ must stay declared before it, and the pointer
    // passed in must not be null.
    station(std::unique_ptr<station_tables> tables, std::string name)
        : name_(std::move(name)),
          tables_(std::move(tables)),
          engine_(std::make_unique<record_kernel_engine>(tables_->parameters, tables_->kernel, tables_->albedo,
                                                         tables_->gaps)) {}

    // The directory goes in two forms: with a closing slash to the functions that read files, and
    // as the caller wrote it to the one that names the station.
    static station from_directory(const std::filesystem::path& path, const std::string& gaps) {
        const gap_mode mode = gap_mode_of(gaps);
        const std::string directory = directory_prefix(path.string());
        return station(prepare_station(read_station_parameters(directory), directory, mode),
                       station_name_of_directory(path.string()));
    }

    // Fills in by hand what a parameter file would supply. The order counts: the position is set
    // before keep_position_as_read works on p, and the values are checked before prepare_station
    // is called with them.
    static station from_values_checked(const std::filesystem::path& tables_path, double latitude, double longitude,
                                       double wavelength, std::optional<double> albedo, const std::string& gaps) {
        const gap_mode mode = gap_mode_of(gaps);
        const std::string tables = tables_path.string();
        run_parameters p;
        p.wavelength = wavelength;
        p.station_latitude = latitude;
        p.station_longitude = longitude;
        keep_position_as_read(p);
        // The presence of a number selects the source, not its value: albedo=0.0 means a fixed
        // albedo of zero, while None selects the monthly maps and leaves 0.0 in fixed_albedo as a
        // filler.
        p.albedo_source = albedo ? fixed_albedo_source : climatology_albedo_source;
        p.fixed_albedo = albedo.value_or(0.0);
        check_station_values(p);
        return station(prepare_station(p, directory_prefix(tables), mode), station_name_of_directory(tables));
    }

    // This accessor and the two after it return references into the object, valid while this
    // station, or for the tables a copy that shares them, is alive.
    const std::string& name() const { return name_; }
    const run_parameters& parameters() const { return tables_->parameters; }
    const station_tables& tables() const { return *tables_; }

    // Kernels of records (day[i], column[i]) into out[i * level_count ...],
    // on `threads` threads; each record's doubles are those the program
    // computes for it, with the missing values (is_missing_value) replaced
    // by `fill` unless it is missing_fill_value (which keeps them all).
    void compute(const double* day, const double* column, std::size_t n, double* out, int threads,
                 double fill = missing_fill_value) const {
        // A NaN fill compares unequal to everything, so it turns the replacement on as any other
        // number would.
        const bool replace = fill != missing_fill_value;
        // Division rounded up, so that a last, partly filled task is counted. For 10000 records:
        // (10000 + 4095) / 4096 = 3 tasks. For none: 4095 / 4096 = 0 tasks, and nothing is
        // written.
        const std::size_t tasks = (n + records_per_task - 1) / records_per_task;
        // One scratch per task: a task runs on whichever thread takes it.
        run_tasks(tasks, threads, [&](std::size_t t) {
            record_kernel_scratch scratch;
            kernel_profile profile;
            // The last task stops at n. With 10000 records, task 2 starts at 8192 and would end at
            // 12288, so the minimum makes it end at 10000.
            const std::size_t end = std::min(n, (t + 1) * records_per_task);
            for (std::size_t i = t * records_per_task; i < end; ++i) {
                // One engine serves all the tasks at once, so its compute must keep its changing
                // state in the profile and scratch passed to it. Only day and column differ from
                // record to record; the first field is 0.0 throughout.
                engine_->compute(measurement_record{0.0, day[i], column[i]}, profile, scratch);
                if (replace) {
                    for (double& v : profile) v = is_missing_value(v) ? fill : v;
                }
                // Row i starts at i * level_count, so with 60 levels record 2 starts at double
                // 120. The rows of different records do not overlap, which is why the tasks can
                // write to one array without a lock.
                std::memcpy(out + i * level_count, profile.data(), sizeof profile);
            }
        });
    }

    // Checks, allocation and the taking of raw pointers are done with the interpreter lock held;
    // the lock is dropped for the computation alone, so that other Python threads can run
    // meanwhile.
    py::array_t<double> kernels(const double_array& day, const double_array& column, std::optional<int> threads,
                                double fill) const {
        // The dimensions are tested first because shape(0) of a zero-dimensional array raises an
        // index error of its own, which would hide this message.
        if (day.ndim() != 1 || column.ndim() != 1 || day.shape(0) != column.shape(0)) {
            throw failure_of(failure_kind::usage, "day and column must be 1-D arrays of one length");
        }
        const auto n = static_cast<std::size_t>(day.shape(0));
        // Resolved before the result is allocated, so a bad thread count fails without claiming n
        // rows of memory.
        const int workers = threads_to_use(threads);
        py::array_t<double> result({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(level_count)});
        double* out = result.mutable_data();
        const double* d = day.data();
        const double* c = column.data();
        {
            // Until the end of this block no Python object may be created, released or raised from
            // here. The work goes through the plain pointers taken above, and the arrays behind
            // them stay alive because this call still holds them.
            py::gil_scoped_release unlocked;
            compute(d, c, n, out, workers, fill);
        }
        return result;
    }

private:
    // Copying a station copies the name and shares the tables and the engine, so returning one by
    // value from the factories does not duplicate a table. Members are destroyed in reverse order:
    // the engine's pointer is released before that of the tables it was built from.
    std::string name_;
    std::shared_ptr<station_tables> tables_;
    std::shared_ptr<record_kernel_engine> engine_;
};

// Whether `self` is a Station that holds a station: not one only allocated
// (Station.__new__, a failed unpickling).
bool is_initialised(py::handle self) {
    // The cast alone reads nothing. The pointer is followed only after isinstance has confirmed
    // the type, so the order of the two tests in the return must stay. An instance gets its holder
    // when its constructor has succeeded, which is what the second test asks.
    auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
    return py::isinstance<station>(self) && instance->get_value_and_holder().holder_constructed();
}

// The Station behind `self`; a TypeError for one never initialised.
const station& initialised(py::handle self) {
    // This test has to come before the cast below: pybind11 converts by type and does not ask
    // whether the constructor ever ran. The reference returned lives as long as the Python object
    // does.
    if (!is_initialised(self)) {
        throw py::type_error("this o3avk.Station is not initialised: make one with Station(...) or "
                             "Station.from_directory(...)");
    }
    return self.cast<const station&>();
}

// What a Station pickles: its parameters, its kernel table, its albedo and
// its treatment of gaps (layout 2; layout 1, without it, was built legacy).
constexpr int pickle_layout = 2;

// The position in the tuple is the only key station_from_state has: 0 is the layout, 1 the name, 2
// the wavelength, 9 the table, 10 the albedo and 11 the gap treatment. Moving or adding an entry
// therefore needs a new layout number and a branch for it there.
py::tuple station_state(const station& s) {
    const run_parameters& p = s.parameters();
    const station_tables& t = s.tables();
    // The table goes in as raw memory, which keeps each value to the last bit but ties the pickle
    // to machines with the same byte order and number format.
    py::bytes kernel(reinterpret_cast<const char*>(t.kernel.values.data()), sizeof t.kernel.values);
    return py::make_tuple(pickle_layout, s.name(), p.wavelength, p.station_latitude, p.latitude_as_read,
                          p.station_longitude, p.longitude_as_read, p.albedo_source, p.fixed_albedo, kernel,
                          std::vector<double>(t.albedo.begin(), t.albedo.end()),
                          std::string(gap_mode_name(t.gaps)));
}

station station_from_state(const py::tuple& state) {
    // An empty tuple has no element to read, so it counts as layout 0, which the next test
    // refuses.
    const int layout = state.size() > 0 ? state[0].cast<int>() : 0;
    // Layout and length must agree: 11 entries for layout 1, 12 for layout 2. The indices used
    // below rely on it.
    if (!((layout == 1 && state.size() == 11) || (layout == pickle_layout && state.size() == 12))) {
        throw failure_of(failure_kind::input, "not a pickled o3avk.Station");
    }
    auto tables = std::make_unique<station_tables>();
    // Layout 1 ends at index 10, so state[11] may be read only for the later layout.
    tables->gaps = layout == 1 ? earlier_gap_mode : gap_mode_of(state[11].cast<std::string>());
    // A reference into the tables being built: filling p fills them, and no second copy has to be
    // put back before they are handed to the station.
    run_parameters& p = tables->parameters;
    p.wavelength = state[2].cast<double>();
    p.station_latitude = state[3].cast<double>();
    p.latitude_as_read = state[4].cast<double>();
    p.station_longitude = state[5].cast<double>();
    p.longitude_as_read = state[6].cast<double>();
    p.albedo_source = state[7].cast<std::int32_t>();
    p.fixed_albedo = state[8].cast<double>();
    const std::string kernel = state[9].cast<std::string>();
    // The length has to match before the memcpy, which trusts it for both sides: a longer string
    // would write past the table and a shorter one would leave part of it unset.
    if (kernel.size() != sizeof tables->kernel.values) {
        throw failure_of(failure_kind::input, "a pickled Station's table is damaged");
    }
    std::memcpy(tables->kernel.values.data(), kernel.data(), kernel.size());
    const auto albedo = state[10].cast<std::vector<double>>();
    // The copy below writes into an array of fixed size, so the number of months is settled first.
    if (albedo.size() != tables->albedo.size()) {
        throw failure_of(failure_kind::input, "a pickled Station's albedo is damaged");
    }
    std::copy(albedo.begin(), albedo.end(), tables->albedo.begin());
    // A pickle is outside input: the constructor's checks, and the clamped
    // position derived again from the one as read.
    check_station_values(p);
    // Exact comparison of doubles is right here, because clamping the same number again gives the
    // same bits. A latitude read as 89 must be stored as 84.99; any other stored value contradicts
    // the one it came from. A position whose band index is 0 is refused as well.
    if (p.station_latitude != clamp_latitude(p.latitude_as_read) ||
        p.station_longitude != clamp_longitude(p.longitude_as_read) || find_band_index(p.station_latitude) == 0 ||
        !std::all_of(albedo.begin(), albedo.end(), [](double a) { return std::isfinite(a); })) {
        throw failure_of(failure_kind::input, "a pickled Station's position or albedo is damaged");
    }
    return station(std::move(tables), state[1].cast<std::string>());
}

// The record lines the program writes for these values (CR LF ends).
py::bytes format_record_lines(const std::vector<std::optional<double>>& year, const double_array& day,
                              const double_array& column, const double_array& kernels) {
    // The number of days sets the number of records, and the other arguments are measured against
    // it. The kernels' dimensions are tested before shape(1) is asked for.
    const auto n = static_cast<std::size_t>(day.shape(0));
    if (year.size() != n || column.shape(0) != day.shape(0) || kernels.ndim() != 2 ||
        kernels.shape(0) != day.shape(0) || kernels.shape(1) != level_count) {
        throw failure_of(failure_kind::usage,
                         "year, day and column need one value and kernels one row of 60 per record");
    }
    // All lines have the same length, so record i has its own slot at i * record_line_bytes and
    // the whole text is allocated once. The buffer starts as blanks, so a byte that the rendering
    // leaves alone is a space.
    std::string lines(n * record_line_bytes, ' ');
    kernel_profile profile;
    for (std::size_t i = 0; i < n; ++i) {
        // double_array guarantees row-major storage without gaps, so row i is level_count doubles
        // starting at i * level_count: record 3 starts at double 180.
        std::memcpy(profile.data(), kernels.data() + i * level_count, sizeof profile);
        // A year can be absent in two ways, as None from Python or because truncated_year gives no
        // value for the number. Both reach the line as an empty optional.
        const std::optional<std::int32_t> y = year[i] ? truncated_year(*year[i]) : std::nullopt;
        render_record_line({y, day.data()[i], column.data()[i]}, profile, lines.data() + i * record_line_bytes);
    }
    return py::bytes(lines);
}

// An o3_avk_output.dat as arrays, read exactly by its columns.
py::dict read_output_arrays(const std::filesystem::path& file, std::optional<std::string> station) {
    const std::string path = file.string();
    // A name given by the caller wins over the one derived from the path. The question is settled
    // before anything is read, so an unnamed stream is refused with its contents untouched.
    const std::optional<std::string> named = station ? station : station_of_output(path);
    if (!named) {
        throw failure_of(failure_kind::usage, (path == "-" ? std::string("standard input") : path) +
                                                  ": a stream (standard input, a pipe, a FIFO or a device) does not "
                                                  "tell the station: name it with station=NAME");
    }
    // The file is gone through twice: once to count the records, so that the arrays can be
    // allocated at their final size, and once to fill them.
    const long total = count_records(path);
    output_reader reader(path);
    const auto n = static_cast<py::ssize_t>(total);
    py::array_t<double> day(n), column(n), kernel({n, static_cast<py::ssize_t>(level_count)});
    py::array_t<std::int64_t> year(n);
    py::array_t<bool> year_known(n);
    output_record record;
    long read = 0;
    // The count is tested before the next record is fetched, so nothing can be written beyond the
    // arrays even if the second reading would find more.
    while (read < total && reader.next(record)) {
        // An unknown year is stored as 0, because an integer array has no missing value.
        // year_known is what tells it from a real number, so the two arrays must be used together.
        year.mutable_data()[read] = record.year ? *record.year : 0;
        year_known.mutable_data()[read] = record.year.has_value();
        day.mutable_data()[read] = record.day_number;
        column.mutable_data()[read] = record.ozone_column;
        std::memcpy(kernel.mutable_data() + read * level_count, record.kernel.data(), sizeof record.kernel);
        ++read;
    }
    // Fewer records than were counted would leave the ends of the arrays unset, so the result is
    // dropped and the error names the line the reader had reached.
    if (read != total) {
        throw run_error(failure_kind::input, path, reader.line_number(), "the file changed while it was read");
    }
    const output_header& h = reader.header();
    py::dict out;
    out["year"] = year;
    out["year_known"] = year_known;
    out["day_number"] = day;
    out["ozone_column"] = column;
    out["averaging_kernel"] = kernel;
    out["latitude"] = h.latitude;
    out["longitude"] = h.longitude;
    out["wavelength"] = h.wavelength;
    out["latitude_text"] = h.latitude_text;
    out["longitude_text"] = h.longitude_text;
    out["wavelength_text"] = h.wavelength_text;
    out["station_name"] = *named;
    // The last three entries come from the provenance recorded with the file, not from its header
    // or its records.
    const run_description run = describe_run(read_provenance(path));
    out["o3avk_version"] = run.program;
    out["o3avk_gaps"] = run.gaps;
    out["o3avk_gap_note"] = run.gap_note;
    return out;
}

// The export's layout (io/netcdf_layout.h) as Python values, for datasets
// with exactly the export's variables, dimensions and attributes.
py::dict netcdf_layout_dict(const std::string& kind, bool times_increase, bool undated, bool year_missing) {
    // Only the exact word "harp" selects that product; any other text gives the CF layout.
    const product p = kind == "harp" ? product::harp : product::cf;
    series_facts facts;
    facts.times_increase = times_increase;
    facts.undated = undated;
    facts.year_missing = year_missing;
    const layout l = product_layout(p, facts);
    // Indexed by the value of v.what, so the order must follow that enumeration exactly. A new
    // enumerator needs its name at the same place here, or the look-up gives a wrong word or reads
    // past the end. The storages below follow v.type in the same way.
    static const char* const contents[] = {"time", "year", "day_number", "ozone_column", "kernel", "latitude",
                                           "longitude", "station_name", "wavelength", "altitude",
                                           "altitude_bounds", "record_index", "kernel_status", "record_flags",
                                           "gap_treatment"};
    static const char* const storages[] = {"int8", "int32", "float32", "float64", "text"};
    py::list variables;
    for (const variable& v : l.variables) {
        py::dict attributes;
        for (const attribute& a : v.attributes) {
            // int8 numbers as the numpy array a netCDF reader gives for them.
            if (const auto* text = std::get_if<std::string>(&a.value)) {
                attributes[py::str(a.name)] = *text;
            } else {
                // An attribute that is not text must hold int8 numbers: std::get throws for any
                // other alternative, so a new attribute type has to be given its own branch here.
                const auto& numbers = std::get<std::vector<std::int8_t>>(a.value);
                // Built from a pointer with no owner, the numpy array takes its own copy of the
                // numbers, so it outlives the layout, which is local to this function.
                attributes[py::str(a.name)] = py::array_t<std::int8_t>(static_cast<py::ssize_t>(numbers.size()),
                                                                       numbers.data());
            }
        }
        py::dict entry;
        entry["name"] = v.name;
        entry["content"] = contents[static_cast<int>(v.what)];
        entry["storage"] = storages[static_cast<int>(v.type)];
        entry["dimensions"] = py::tuple(py::cast(v.dimensions));
        entry["attributes"] = attributes;
        entry["fill_value"] = v.fill_value;
        variables.append(entry);
    }
    py::dict out;
    out["record_dimension"] = l.record_dimension;
    out["variables"] = variables;
    out["time_units"] = p == product::cf ? cf_time_units : harp_time_units;
    // Python receives the codes by position: complete, some levels missing, no kernel. Reordering
    // the tuple would change their meaning there without an error.
    out["kernel_status"] = py::make_tuple(static_cast<int>(kernel_status::complete),
                                          static_cast<int>(kernel_status::some_levels_missing),
                                          static_cast<int>(kernel_status::no_kernel));
    return out;
}

// A value is either a double or text, and each becomes the matching Python type; std::get throws
// if a third alternative turns up.
py::dict global_attribute_dict(const std::string& kind, const provenance& p) {
    py::dict out;
    for (const auto& a : global_attributes(kind == "harp" ? product::harp : product::cf, p)) {
        if (const auto* number = std::get_if<double>(&a.value)) {
            out[py::str(a.name)] = *number;
        } else {
            out[py::str(a.name)] = std::get<std::string>(a.value);
        }
    }
    return out;
}

// The exact day numbers of an output file's records, from its measurement
// series as the export finds it: (days or None, time_source, note).
py::tuple exact_day_numbers(const std::filesystem::path& output, std::optional<std::string> series,
                            const py::array_t<std::int64_t>& year, const py::array_t<bool>& year_known,
                            const double_array& day) {
    // The series is either the one the caller names or one looked for beside the output's path. An
    // empty candidate.path means that there is none to compare with, and candidate.why_none then
    // holds the reason.
    const series_candidate candidate = find_series(output.string(), series);
    series_match match(candidate);
    const auto n = static_cast<long>(day.shape(0));
    if (!candidate.path.empty()) {
        for (long k = 0; k < n; ++k) {
            // The 0 stored for an unknown year must not be compared as a year, so the flag turns
            // it back into an empty optional.
            const std::optional<int> y =
                year_known.data()[k] ? std::optional<int>(static_cast<int>(year.data()[k])) : std::nullopt;
            // The second argument is the record's line in the output file, counted from 1: record
            // 0 is on line header_line_count + 1 and record 9 on line header_line_count + 10.
            match.compare(k, k + header_line_count + 1, y, day.data()[k]);
        }
    }
    // Asked only after each record has been through compare, and with the number of records,
    // because the answer covers the series as a whole.
    if (!candidate.path.empty() && match.matches(n)) {
        py::array_t<double> days(n);
        // The target holds n values, so this copy depends on the series having been accepted for n
        // records just above; a longer list would run past the array.
        std::copy(candidate.day_numbers.begin(), candidate.day_numbers.end(), days.mutable_data());
        return py::make_tuple(days, "exact, from the measurement series " + candidate.path, "");
    }
    const std::string why = candidate.path.empty() ? candidate.why_none : match.mismatch();
    // A series the caller named has to fit, so a mismatch is an error. One found by searching may
    // belong to another run: it is passed over, and the reason goes into the note.
    if (candidate.named) {
        throw run_error(failure_kind::input, candidate.path, 0, "not the series of " + output.string() + ": " + why);
    }
    // None tells the caller to use the day numbers it already has. Rounded to 0.01 day, that is to
    // 14.4 minutes, they can be up to 7.2 minutes off.
    return py::make_tuple(py::none(), "the output file's day numbers, rounded to 0.01 day",
                          "the times are the day numbers of " + output.string() + ", rounded to 0.01 day (" + why +
                              "); series= names the measurement series of the run");
}

// Seconds the engine takes for these records with nothing around it: the
// yardstick of the benchmark.
double engine_seconds(const station& s, const double_array& day, const double_array& column, std::optional<int> threads) {
    const auto n = static_cast<std::size_t>(day.shape(0));
    // The result buffer and the thread count are ready before the clock starts, so allocation and
    // the reading of the setting stay out of the time measured.
    std::vector<double> out(n * level_count);
    const int workers = threads_to_use(threads);
    py::gil_scoped_release unlocked;
    // A steady clock, because an adjustment of the system time during the run would falsify a
    // difference of wall-clock times.
    const auto start = std::chrono::steady_clock::now();
    // No fill value is passed, so the missing markers stay and the replacement loop is not part of
    // the measurement.
    s.compute(day.data(), column.data(), n, out.data(), workers);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The name _core has to match the name the compiled module is imported under, since Python looks
// for an initialisation function built from it.
PYBIND11_MODULE(_core, module) {
    module.doc() = "The engine of o3_avk: ozone total-column averaging kernels for a ground station.";
    module.attr("__version__") = std::string(program_version);
    module.attr("level_count") = level_count;
    // Comes before the class and the functions are bound, since failure_of and the translator read
    // exception_types, whose handles are null until this has run.
    register_exception_types(module);

    py::class_<station>(module, "Station", R"doc(One station and wavelength, with its tables prepared as a run prepares them.

Station.from_directory(path) reads a station directory; Station(tables=DIR, latitude=...,
longitude=..., wavelength=..., albedo=None) takes the values instead of a parameter file
(albedo None: the monthly maps; a number: that fixed albedo).)doc")
        .def(py::init(&station::from_values_checked), py::arg("tables"), py::arg("latitude"), py::arg("longitude"),
             py::arg("wavelength"), py::arg("albedo") = py::none(), py::arg("gaps") = "skip",
             "The station at this latitude and longitude (degrees), wavelength (nm) and albedo (None: the "
             "monthly maps), from the band tables and albedo maps in the directory `tables`. gaps: 'skip' "
             "(missing table values never enter an interpolation) or 'legacy' (as o3_avk --gaps=legacy).")
        .def_static("from_directory", &station::from_directory, py::arg("path"), py::arg("gaps") = "skip",
                    "The station of the parameter file input_file_o3_avk.dat in `path`, with the band tables "
                    "and albedo maps there, checked and clamped as a run does. gaps: 'skip' or 'legacy', "
                    "as o3_avk's --gaps. Raises InputError.")
        .def_property_readonly("gaps", [](py::handle self) {
                const station& s = initialised(self); return std::string(gap_mode_name(s.tables().gaps)); },
                               "How missing table values are treated: 'skip' or 'legacy' (o3_avk's --gaps).")
        // Every method takes the Station by reference, so that one never
        // initialised (Station.__new__, a failed unpickling) is a TypeError.
        .def(
            "_kernels",
            [](py::handle self, const double_array& day, const double_array& column, std::optional<int> threads,
               double fill) { return initialised(self).kernels(day, column, threads, fill); },
            py::arg("day"), py::arg("column"), py::arg("threads"), py::arg("fill"))
        .def_property_readonly("name", [](py::handle self) {
                const station& s = initialised(self); return s.name(); },
                               "The station's name: that of its directory (from_directory) or of `tables`.")
        .def_property_readonly("latitude", [](py::handle self) {
                const station& s = initialised(self); return s.parameters().station_latitude; },
                               "The latitude used (degrees north), clamped to -84.99 to 84.99.")
        .def_property_readonly("longitude", [](py::handle self) {
                const station& s = initialised(self); return s.parameters().station_longitude; },
                               "The longitude used for the albedo (degrees east), clamped to -179.5 to 179.5.")
        .def_property_readonly("latitude_as_read", [](py::handle self) {
                const station& s = initialised(self); return s.parameters().latitude_as_read; },
                               "The latitude as given, as the output header shows it.")
        .def_property_readonly("longitude_as_read", [](py::handle self) {
                const station& s = initialised(self); return s.parameters().longitude_as_read; },
                               "The longitude as given, as the output header shows it.")
        .def_property_readonly("wavelength", [](py::handle self) {
                const station& s = initialised(self); return s.parameters().wavelength; },
                               "The wavelength (nm).")
        .def_property_readonly(
            "albedo",
            [](py::handle self) {
                const station& s = initialised(self);
                const monthly_albedo& a = s.tables().albedo;
                const run_parameters& p = s.parameters();
                // A new array is made at each access, so changing it in Python does not reach the
                // station.
                py::array_t<double> out(month_count);
                for (int m = 0; m < month_count; ++m) {
                    // The source decides where a month's value comes from. With a fixed albedo of
                    // 0.3 all the months show 0.3, taken from the parameters and not from the
                    // monthly array.
                    out.mutable_data()[m] = p.albedo_source == climatology_albedo_source ? a[m] : p.fixed_albedo;
                }
                return out;
            },
            "The surface albedo of each month, January first, as the kernels use it.")
        .def(py::pickle([](py::handle self) { return station_state(initialised(self)); }, &station_from_state));

    module.def("format_record_lines", &format_record_lines, py::arg("year"), py::arg("day"), py::arg("column"),
          py::arg("kernels"), "The record lines the program writes for these values, as bytes (CR LF ends).");
    // For the Python side's refusal of a second __init__ or __setstate__,
    // which pybind11 itself ignores.
    module.def("_initialised", &is_initialised, py::arg("station"));
    module.def("_read_output_arrays", &read_output_arrays, py::arg("path"), py::arg("station") = py::none());
    // The caveats of records (record_flags), element by element.
    module.def("_record_flags", py::vectorize([](double day, double column) {
                   // vectorize builds the result array from the lambda's return type, so this cast
                   // is what makes the flags an int8 array in numpy.
                   return static_cast<std::int8_t>(record_flags(day, column)); }),
               py::arg("day"), py::arg("column"));
    module.def("_exact_day_numbers", &exact_day_numbers, py::arg("path"), py::arg("series"), py::arg("year"),
               py::arg("year_known"), py::arg("day"));
    // The calendar of the export's times, element by element (numpy broadcasting).
    module.def(
        "_days_since_1970", py::vectorize([](std::int64_t year, double day) { return days_since_1970(year, day); }),
        py::arg("year"), py::arg("day"));
    module.def("_netcdf_layout", &netcdf_layout_dict, py::arg("kind"), py::arg("times_increase"),
               py::arg("undated"), py::arg("year_missing"));
    // The provenance is filled by position, and most of its fields are text, so the compiler would
    // not notice two swapped arguments. The order in the braces must follow the fields of the
    // struct, and the names after the lambda must follow its parameters.
    module.def(
        "_global_attributes",
        [](const std::string& kind, const std::string& station_name, const std::string& source,
           const std::string& history, const std::string& software, const std::string& time_source,
           const std::string& latitude_text, const std::string& longitude_text, const std::string& wavelength_text,
           double wavelength, const std::string& run_program, const std::string& run_gaps,
           const std::string& run_gap_note) {
            // A Dataset is no HARP product: it needs no source_product times or digest.
            return global_attribute_dict(kind, {station_name, source, history, software, time_source, latitude_text,
                                                longitude_text, wavelength_text, wavelength,
                                                {run_program, run_gaps, run_gap_note}, NAN, NAN, ""});
        },
        py::arg("kind"), py::arg("station_name"), py::arg("source"), py::arg("history"), py::arg("software"),
        py::arg("time_source"), py::arg("latitude_text"), py::arg("longitude_text"), py::arg("wavelength_text"),
        py::arg("wavelength"), py::arg("run_program"), py::arg("run_gaps"), py::arg("run_gap_note"));
    // The program whose computation the module's is: "o3_avk 1.0.0".
    module.def("_program_and_version", &program_and_version);
    // The lambda takes a bare handle and goes through initialised, so an object whose constructor
    // never ran gives a TypeError before the engine is touched.
    module.def(
        "_engine_seconds",
        [](py::handle s, const double_array& day, const double_array& column, std::optional<int> threads) {
            return engine_seconds(initialised(s), day, column, threads);
        },
        py::arg("station"), py::arg("day"), py::arg("column"),
          py::arg("threads") = py::none());
}
