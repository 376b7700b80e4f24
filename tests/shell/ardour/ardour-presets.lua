-- Run by ardour-presets.sh through ardour7-lua with the expected values as its argument (a Lua
-- file the shell script writes from the preset source files). Every line it reports starts
-- with "ardour: "; a failed check with "ardour: FAIL", and a run that got through everything
-- ends with "ardour: all checks passed".

io.stdout:setvbuf ("line")

local data = dofile (arg[1])
local failures = 0

local function say (...)
    print ("ardour: " .. string.format (...))
end

local function check (ok, ...)
    if not ok then
        failures = failures + 1
        print ("ardour: FAIL " .. string.format (...))
    end
    return ok
end

local pluginName = data.plugin_name
local pluginType = data.format == "vst3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
local sessionName = "veltrane"
local trackName = "EQ"

-- How long the values of a loaded preset may take to reach Ardour, and how often to look.
local valuesWaitLimitMs = 2000
local valuesPollMs = 5

--------------------------------------------------------------------------------------------
-- The plug-in's parameters in Ardour (24, and 28 with the second plug-in's channels lists):
-- Ardour's parameter number and port for each of the labels the product gives them ("Boost 1"
-- ... "Dark 4", "Channels 1" ... "Channels 4"), found by label.
local function findParameters (plugin)
    local byLabel = {}
    local n = 0

    while true do
        local port, args = plugin:nth_parameter (n, true)
        if not args[2] then
            break
        end
        if plugin:parameter_is_input (port) then
            byLabel[plugin:parameter_label (port)] = { number = n, port = port }
        end
        n = n + 1
    end

    local found = {}
    for _, p in ipairs (data.parameters) do
        if check (byLabel[p.label] ~= nil, "Ardour has no parameter \"%s\"", p.label) then
            found[p.id] = byLabel[p.label]
        end
    end
    return found
end

local function descriptorOf (plugin, port)
    local _, args = plugin:get_parameter_descriptor (port, ARDOUR.ParameterDescriptor ())
    return args[2]
end

local function scalePointsOf (descriptor)
    local points = {}
    for name, value in pairs (ARDOUR.LuaAPI.desc_scale_points (descriptor)) do
        points[#points + 1] = { name = name, value = value }
    end
    table.sort (points, function (a, b) return a.value < b.value end)
    return points
end

--------------------------------------------------------------------------------------------
-- How Ardour offers each parameter: the mode (and the channels) as a list of its five names,
-- the dark switch as a switch, the rest as continuous controls.
local function checkDescriptors (plugin, parameters)
    for _, p in ipairs (data.parameters) do
        local found = parameters[p.id]
        if found then
            local d = descriptorOf (plugin, found.port)
            local points = scalePointsOf (d)

            local choices = data.lists[p.kind]

            if choices then
                local names = {}
                for _, point in ipairs (points) do
                    names[#names + 1] = string.format ("%s=%g", point.name, point.value)
                end
                say ("%s offered with enumeration %s, %d scale points (%s), %d steps", p.id, tostring (d.enumeration),
                     #points, table.concat (names, ", "), d.rangesteps)

                if data.format == "lv2" then
                    -- The bundle's Turtle marks the port lv2:enumeration with a scale point for
                    -- each mode, numbered 0 to 4: Ardour shows a menu of the five names.
                    check (d.enumeration, "%s is no enumeration in Ardour", p.id)
                    check (#points == #choices, "%s has %d scale points, not %d", p.id, #points, #choices)
                    for i, name in ipairs (choices) do
                        local point = points[i]
                        check (point ~= nil and point.name == name and point.value == i - 1,
                               "%s scale point %d is %s, not %s = %d", p.id, i,
                               point and (point.name .. " = " .. point.value) or "missing", name, i - 1)
                    end
                else
                    -- The module marks the mode kIsList with a step count of 4 and a name for
                    -- each step (see tests/shell/vst3_parameter_info_test.py). Ardour 7.3 reads
                    -- kIsList as the descriptor's enumeration flag, but its VST3 support gives a
                    -- parameter no scale points (only its LV2 and LADSPA support does), and
                    -- ParameterDescriptor::update_steps drops the enumeration flag of a
                    -- parameter without scale points. So Ardour 7.3 offers the VST3 mode as a
                    -- control of five steps, each shown by the module's text (the mode's name),
                    -- not as a menu. What it does take, the five steps, is checked.
                    check (d.rangesteps == #choices, "%s has %d steps in Ardour, not %d", p.id, d.rangesteps, #choices)
                    check (not d.toggled, "%s is a switch in Ardour", p.id)
                end
            elseif p.kind == "dark" then
                check (d.toggled, "%s is no switch in Ardour", p.id)
                check (not d.enumeration, "%s is an enumeration in Ardour", p.id)
            else
                check (not d.toggled and not d.enumeration and not d.integer_step and d.rangesteps == 0,
                       "%s is not continuous in Ardour (toggled %s, enumeration %s, integer %s, %d steps)", p.id,
                       tostring (d.toggled), tostring (d.enumeration), tostring (d.integer_step), d.rangesteps)
            end
        end
    end
end

--------------------------------------------------------------------------------------------
-- Every parameter holds what the preset gives it; one it does not name holds its default.
-- Returns the parameters that do not, as texts; an empty list when all do.
local function wrongValues (proc, plugin, parameters, preset)
    local wrong = {}

    for _, p in ipairs (data.parameters) do
        local found = parameters[p.id]
        if found then
            local value = ARDOUR.LuaAPI.get_processor_param (proc, found.number, true)
            local wanted = preset.values[p.id]
            local expected, tolerance, text

            if wanted then
                expected, tolerance, text = wanted.value, wanted.tolerance, wanted.text
            else
                expected, tolerance, text = descriptorOf (plugin, found.port).normal, 1e-6, "its default"
            end

            if not (math.abs (value - expected) <= tolerance) then
                wrong[#wrong + 1] = string.format ("%s = %.6g, the preset gives %s (%.6g)", p.id, value, text, expected)
            end
        end
    end
    return wrong
end

local function checkValues (proc, plugin, parameters, preset, when)
    local wrong = wrongValues (proc, plugin, parameters, preset)
    for _, text in ipairs (wrong) do
        check (false, "%s %s: %s", preset.name, when, text)
    end
    return #wrong == 0
end

local function engineRuns (what)
    return check (ARDOUR.LuaAPI.wait_for_process_callback (4, 2000), "the engine stopped processing %s", what)
end

local function pluginOnTrack ()
    local route = Session:route_by_name (trackName)
    if route:isnil () then
        return nil
    end
    local proc = route:nth_plugin (0)
    if proc:isnil () then
        return nil
    end
    return proc, proc:to_insert ():plugin (0)
end

--------------------------------------------------------------------------------------------
local function run ()
    if not check (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "Ardour has no \"None (Dummy)\" backend") then
        return
    end
    if not check (AudioEngine:start (false) == 0, "the dummy backend did not start") then
        return
    end
    if not check (create_session (data.session_folder, sessionName, 48000) ~= nil, "no session in %s", data.session_folder) then
        return
    end

    local info
    for p in ARDOUR.LuaAPI.list_plugins ():iter () do
        if p.type == pluginType and p.name == pluginName then
            info = p
        end
    end
    if not check (info ~= nil, "Ardour does not list %s as %s", pluginName, data.format) then
        return
    end
    say ("Ardour lists %s (%s, %s)", info.name, data.format, info.unique_id)

    -- The preset browser's list: each preset by its name, once.
    local listed = {}
    for record in info:get_presets (false):iter () do
        listed[record.label] = (listed[record.label] or 0) + 1
    end
    for _, preset in ipairs (data.presets) do
        check (listed[preset.name] == 1, "Ardour lists the preset \"%s\" %d times", preset.name, listed[preset.name] or 0)
        listed[preset.name] = nil
    end
    for name in pairs (listed) do
        check (false, "Ardour lists a preset \"%s\" that no preset file names", name)
    end

    local track = Session:new_audio_track (2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
    local proc = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, info.type, "")
    if not check (not proc:isnil (), "Ardour could not make the plug-in") then
        return
    end
    check (track:add_processor_by_index (proc, 0, nil, true) == 0, "the plug-in could not be added to the track")
    local plugin = proc:to_insert ():plugin (0)

    local parameters = findParameters (plugin)
    checkDescriptors (plugin, parameters)
    engineRuns ("with the plug-in on the track")

    -- Every preset, loaded as the preset browser loads it. A load that never returns stops here,
    -- and the shell script names the preset from the last line.
    local last
    for _, preset in ipairs (data.presets) do
        local record = plugin:preset_by_label (preset.name)
        if check (record ~= nil and record.valid, "no preset \"%s\" in Ardour", preset.name) then
            say ("loading \"%s\"", preset.name)
            local started = ARDOUR.LuaAPI.monotonic_time ()
            local loaded = plugin:load_preset (record)
            local took = (ARDOUR.LuaAPI.monotonic_time () - started) / 1000.0
            check (loaded, "Ardour could not load \"%s\"", preset.name)
            check (plugin:last_preset ().label == preset.name, "after loading \"%s\" Ardour names the preset \"%s\"", preset.name,
                   plugin:last_preset ().label)

            -- Ardour 7.3 takes a VST3 plug-in's values when the plug-in asks it to read them
            -- (restartComponent with kParamValuesChanged), which the module does once the load
            -- has returned; until then Ardour shows the values from before. The LV2 bundle's
            -- values are there at once. The values must arrive within the waiting time.
            local waited = 0
            while #wrongValues (proc, plugin, parameters, preset) > 0 and waited < valuesWaitLimitMs do
                ARDOUR.LuaAPI.usleep (valuesPollMs * 1000)
                waited = waited + valuesPollMs
            end
            local right = checkValues (proc, plugin, parameters, preset, string.format ("%d ms after loading", waited))
            engineRuns ("after loading \"" .. preset.name .. "\"")
            say ("\"%s\" loaded in %.1f ms, %s", preset.name, took,
                 right and string.format ("all %d values as the file gives them within %d ms", #data.parameters, waited) or "values wrong")
            last = preset
        end
    end

    if not last then
        return
    end

    -- The session remembers the plug-in's setting: saved, closed and opened again, the last
    -- preset's values are back.
    check (Session:save_state ("", false, false, false, false, false) == 0, "the session could not be saved")
    close_session ()
    if not check (load_session (data.session_folder, sessionName) ~= nil, "the saved session could not be opened") then
        return
    end
    local reopenedProc, reopened = pluginOnTrack ()
    if not check (reopened ~= nil, "the reopened session has no plug-in on its track") then
        return
    end
    engineRuns ("after reopening the session")
    local right = checkValues (reopenedProc, reopened, findParameters (reopened), last, "after saving and reopening the session")
    say ("the reopened session holds \"%s\": %s", last.name, right and string.format ("all %d values", #data.parameters) or "values wrong")
    close_session ()
end

local ok, message = pcall (run)
check (ok, "the script stopped: %s", tostring (message))

if failures == 0 then
    say ("all checks passed")
else
    say ("%d checks failed", failures)
end
